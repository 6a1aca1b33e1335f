#pragma once
// Short commands run beside an agent's terminal on the session's own command channel, files and
// folders placed on its server owned by a service user, and the path rules the file tools share.
// Every value put into a command line is single-quoted here. UI thread.

#include "app/mcp/mcp_tools.h"
#include "app/mcp/session_steps.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace vt::mcp {

// How long a command may run before it is killed, and how long its output may trail its end.
inline constexpr std::chrono::milliseconds execLimit{30'000};
inline constexpr std::chrono::milliseconds outputGrace{2'000};
// A command's output as tools keep it: at most this many characters.
inline constexpr qsizetype execOutputMax = 4000;

struct ExecResult {
    std::optional<int> exitCode; // none: killed, died of a signal, or no command channel
    QString output;              // stdout and stderr in arrival order, trimmed, cut to execOutputMax
};

// `value` between single quotes, a quote inside written as '\''.
QString shellQuoted(const QString &value);

// Runs `command` on the session's command channel; killed when `limit` passes without its end.
QCoro::Task<ExecResult> exec(McpTools &tools, SessionHandle handle, QString command,
                             std::chrono::milliseconds limit = execLimit);
// The login user's home and whether it is root; asked once per session and kept, none when the
// answer did not make sense (then asked again next time).
QCoro::Task<std::optional<LoginFacts>> loginOf(McpTools &tools, SessionHandle handle);
// Runs `command` as `user` (whose home is `home`): through runuser for a root login, else sudo -n.
QCoro::Task<ExecResult> execAs(McpTools &tools, SessionHandle handle, QString user, QString home, QString command);
// The file's text as the login user can read it (through sudo -n for a non-root login); "" when
// it is missing or unreadable. Cut like any command output: see `mayBeCut`.
QCoro::Task<QString> readAs(McpTools &tools, SessionHandle handle, QString path);
// Whether a text read by `readAs` may be only the start of the file; a caller that writes the file
// back from it refuses then, or it would lose the rest.
inline bool mayBeCut(const QString &read)
{
    return read.size() >= execOutputMax;
}
// The user's home folder from the server's user database; none for an unknown user.
QCoro::Task<std::optional<QString>> homeOf(McpTools &tools, SessionHandle handle, QString user);
// Writes `bytes` to a temporary file in the login user's home, then installs it at `path` owned by
// `owner`:`group` with `mode`; the temporary file goes in the same command. None on success.
QCoro::Task<std::optional<Json>> place(McpTools &tools, SessionHandle handle, QString path, QByteArray bytes,
                                       QString group, int mode, QString owner);
// Makes the folder `path` owned by `owner` (its group too), mode 700. None on success.
QCoro::Task<std::optional<Json>> placeDir(McpTools &tools, SessionHandle handle, QString path, QString owner);
// The failure for a placement that did not succeed: SUDO_REQUIRED when sudo wanted a password,
// else WRITE_FAILED about `what`.
Json privilegeError(const QString &output, const QString &what);

// The agent's session on the host that carries file writes, or the failure to answer.
struct FileSession {
    SessionHandle handle;
    std::optional<Json> failure;
};
QCoro::Task<FileSession> fileSession(McpTools &tools, QString aiId, QString hostId, Json arguments, AiState state);
// The failure for an agent without an own open session on the host (or without the one it named).
Json sessionRequired();

// An absolute server path without quote, line break or NUL, and without a ".." segment.
bool safeRemote(const QString &path);
// A folder name no tool uploads from or into: ".ssh", ".git", ".gnupg", ".aws", ".kube",
// ".docker" and ".env*".
bool forbiddenSegment(const QString &segment);
// The resolved local folder an agent may upload from; none for anything that is not a folder,
// is "/", is or contains the home folder, or passes through a forbidden folder.
std::optional<QString> rootOf(const McpTools &tools, const QString &localPath);

// upload_files; list_secrets, generate_secret and write_secrets_file.
void registerFileTools(McpTools &tools);
void registerSecretTools(McpTools &tools);

} // namespace vt::mcp
