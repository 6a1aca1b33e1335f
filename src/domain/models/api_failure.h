#pragma once
// The two failure types of every call to the account service and its authorization server.

#include <QString>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vt {

// The service answered with an error (or the client reports a failure of the same form itself,
// such as "AUTH_REQUIRED" when nobody is signed in).
class ApiFailure : public std::runtime_error
{
public:
    struct Field {
        QString field;
        QString message;
        friend bool operator==(const Field &, const Field &) = default;
    };

    ApiFailure(int status, QString error, std::optional<QString> message = std::nullopt,
               std::optional<QString> hint = std::nullopt, std::vector<Field> fields = {},
               std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    int status;
    QString error;
    std::optional<QString> message;
    std::optional<QString> hint;
    std::vector<Field> fields;
    std::optional<std::chrono::seconds> retryAfter;

    // "ApiFailure(401 AUTH_REQUIRED)"
    QString text() const;
};

// No usable answer: no connection, a protocol error, a time-out or a body that is not UTF-8 JSON.
class ApiOffline : public std::runtime_error
{
public:
    ApiOffline(QString cause, std::exception_ptr causeError = nullptr);

    // Text of the underlying error, and the error itself where there was one.
    QString cause;
    std::exception_ptr causeError;

    // "ApiOffline(<cause>)"
    QString text() const;
};

// The short form of a failure for debug lines: "<status> <error>" for an ApiFailure, "offline" for
// an ApiOffline, the exception's type name for anything else.
QString briefFailure(std::exception_ptr error);

} // namespace vt
