#pragma once

#include "domain/models/json.h"
#include "domain/permissions/permissions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vt {

namespace mcp {

// Stated only in a request's meta; never negotiated by "initialize".
inline const QString currentVersion = QStringLiteral("2026-07-28");
// The dated versions "initialize" negotiates, newest first.
const QStringList &legacyVersions();
// The current version followed by the legacy ones.
const QStringList &supportedVersions();
// The names of every tool, in published order.
const QStringList &toolNames();

inline constexpr int parseError = -32700;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int internalError = -32603;
inline constexpr int denied = -32001;
inline constexpr int resourceNotFound = -32002;
inline constexpr int unsupportedVersion = -32022;

// The one reply to a line that is not a JSON-RPC object: id null, -32700.
QString parseErrorLine();

} // namespace mcp

// A line that cannot be read as one JSON-RPC message: answered with the parse error.
class RpcParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One decoded JSON-RPC message with its reply builders. Replies are compact JSON lines that carry
// the request's "id" back as the same JSON value.
class RpcRequest
{
public:
    // Throws RpcParseError for text that is not JSON, not an object, or whose "params" or
    // "params"."_meta" is present and not an object.
    static RpcRequest parse(const QString &line);
    explicit RpcRequest(Json message);

    const Json &message() const { return m_message; }
    const Json &params() const { return m_params; }
    const Json &meta() const { return m_meta; }
    const Json &id() const { return m_id; }
    bool isNotification() const { return m_notification; }
    const std::optional<QString> &method() const { return m_method; }
    // The protocol version stated in meta.
    const std::optional<QString> &version() const { return m_version; }
    bool modern() const { return m_version.has_value(); }
    const std::optional<QString> &clientName() const { return m_clientName; }
    // The message breaks a rule that leaves it without any reply: a "method", meta version or
    // client information of the wrong type.
    bool unanswerable() const { return m_unanswerable; }

    QString result(const Json &payload) const;
    QString error(int code, const QString &message, const std::optional<Json> &data = std::nullopt) const;

private:
    Json m_message;
    Json m_params = Json::object();
    Json m_meta = Json::object();
    Json m_id;
    bool m_notification = false;
    std::optional<QString> m_method;
    std::optional<QString> m_version;
    std::optional<QString> m_clientName;
    bool m_unanswerable = false;
};

// Tool results: the payload as compact JSON text and as structured content.
Json toolOk(const Json &payload);
Json toolError(const QString &code, const QString &error, const QString &hint);
Json toolDenied(Denial denial);

} // namespace vt
