/*
 * Runs shell lines on a session's server and builds the file tools' steps on them. The remote
 * helpers all go through exec, which collects output under a time limit; loginOf uses it once to
 * learn the login's home and root status, keeps the answer in the tools' per-session map, and the
 * others choose their sudo or runuser form from it. Placing a file combines both channels: the
 * file channel writes a temporary copy, then a command installs it. The remaining functions build
 * failure answers, pick the session for file work and check remote and local paths.
 */
#include "app/mcp/remote_files.h"

#include "app/mcp/mcp_protocol.h"
#include "domain/ports/clock.h"
#include "domain/ports/command_channel.h"
#include "domain/ports/file_channel.h"
#include "domain/ports/local_files.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace vt::mcp {

namespace {

// Waits on the tools' clock until the run has ended or `limit` passed; true when it ended.
QCoro::Task<bool> endedWithin(Clock &clock, std::shared_ptr<CommandRun> run, std::chrono::milliseconds limit)
{
    // A run that is already over may not signal its end again, so waiting for it would last the
    // whole limit.
    if (run->hasEnded())
        co_return true;
    // `finish` fires once from the event loop, whichever comes first; the connections end here.
    QTimer finish;
    finish.setSingleShot(true);
    // Declared after the timer, so it is destroyed first and takes the connection with it; a later
    // end of the run cannot reach a timer that is gone.
    QObject context;
    QObject::connect(run.get(), &CommandRun::ended, &context, [&finish] { finish.start(0); });
    const std::unique_ptr<ClockTimer> deadline = clock.schedule(limit, [&finish] { finish.start(0); });
    auto finished = qCoro(&finish, &QTimer::timeout);
    co_await finished;
    // Asks the run itself instead of remembering which wake-up came first, so a run that ends just
    // as the limit passes still counts as ended.
    co_return run->hasEnded();
}

// Unknown facts get the sudo form here, unlike in readAs; both callers have already returned in
// that case.
QString sudoPrefix(const std::optional<LoginFacts> &facts)
{
    return facts && facts->root ? QString() : QStringLiteral("sudo -n ");
}

} // namespace

QString shellQuoted(const QString &value)
{
    QString inner = value;
    // The quote closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'. Inside single quotes the shell expands nothing else, so this is the only
    // character that needs care.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QCoro::Task<ExecResult> exec(McpTools &tools, SessionHandle handle, QString command, std::chrono::milliseconds limit)
{
    CommandChannel *channel = handle ? handle->commands() : nullptr;
    // An empty result has no exit code, so callers that compare it with 0 take it as a failure.
    if (!channel)
        co_return ExecResult{};
    const std::shared_ptr<CommandRun> run = channel->run(command);
    // Both streams into one buffer in arrival order, as a person would have seen them. Only what can
    // reach the cut answer is held (a character is at most 4 bytes, and leading blanks are trimmed),
    // so a chatty command costs no memory for the rest.
    auto buffer = std::make_shared<QByteArray>();
    const auto keep = [buffer](const QByteArray &chunk) {
        constexpr qsizetype held = execOutputMax * 16;
        // The limit is 4000 * 16 = 64000 bytes. With 63990 held, a chunk of 100 bytes adds its
        // first 10, and later chunks are dropped while the command runs on.
        if (buffer->size() < held)
            buffer->append(chunk.left(held - buffer->size()));
    };
    QObject::connect(run.get(), &CommandRun::standardOutput, run.get(), keep);
    QObject::connect(run.get(), &CommandRun::standardError, run.get(), keep);
    Clock &clock = tools.clock();
    QCoro::Task<bool> running = endedWithin(clock, run, limit);
    const bool ended = co_await running;
    std::optional<int> code;
    if (ended) {
        QCoro::Task<std::optional<int>> exiting = run->exitCode();
        code = co_await exiting;
    } else {
        // From here the code stays empty even if the run ends within the grace time, so a timeout
        // cannot pass for success. The second wait only lets output still on its way arrive.
        run->kill();
        QCoro::Task<bool> trailing = endedWithin(clock, run, outputGrace);
        co_await trailing;
    }
    // Decoding waits until all chunks are joined, so a character split between two chunks comes
    // out whole. Trimming precedes the cut, so leading blanks do not use up the 4000 characters.
    ExecResult result{code, QString::fromUtf8(*buffer).trimmed().left(execOutputMax)};
    co_return result;
}

QCoro::Task<std::optional<LoginFacts>> loginOf(McpTools &tools, SessionHandle handle)
{
    if (!handle)
        co_return std::nullopt;
    const QString id = handle->sessionId();
    // Only good answers are stored, at the end of this function, so a failed attempt does not
    // stick to the session.
    if (const auto it = tools.loginFacts.find(id); it != tools.loginFacts.end()) {
        const LoginFacts known = it->second;
        co_return known;
    }
    // An answer of "/home/ann" and "1000" gives that home and a login that is not root; "0" on the
    // second line means root.
    QCoro::Task<ExecResult> asking = exec(tools, handle, QStringLiteral("printf \"%s\\n\" \"$HOME\"; id -u"));
    const ExecResult answer = co_await asking;
    QStringList lines;
    for (const QString &line : answer.output.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    // A killed command has no exit code, which also compares unequal to 0. An empty HOME leaves a
    // single line after the blank ones are dropped, and a warning printed first lands in lines[0]
    // and fails the path test.
    if (answer.exitCode != 0 || lines.size() < 2 || !lines[0].startsWith(QLatin1Char('/')) || !safeRemote(lines[0]))
        co_return std::nullopt;
    const LoginFacts facts{lines[0], lines[1] == QLatin1String("0")};
    tools.loginFacts[id] = facts;
    co_return facts;
}

QCoro::Task<ExecResult> execAs(McpTools &tools, SessionHandle handle, QString user, QString home, QString command)
{
    QCoro::Task<std::optional<LoginFacts>> learning = loginOf(tools, handle);
    const std::optional<LoginFacts> facts = co_await learning;
    // `command` goes in as it is, so the caller must have quoted its arguments, and only its first
    // simple command runs as `user`: in "a; b", b would run as the login. `home` matters only for
    // runuser, since sudo -H sets HOME itself.
    const QString line = facts && facts->root
        ? QStringLiteral("runuser -u %1 -- env HOME=%2 %3") .arg(shellQuoted(user), shellQuoted(home), command)
        : QStringLiteral("sudo -n -H -u %1 %2").arg(shellQuoted(user), command);
    QCoro::Task<ExecResult> running = exec(tools, handle, line);
    ExecResult result = co_await running;
    co_return result;
}

QCoro::Task<QString> readAs(McpTools &tools, SessionHandle handle, QString path)
{
    QCoro::Task<std::optional<LoginFacts>> learning = loginOf(tools, handle);
    const std::optional<LoginFacts> facts = co_await learning;
    // Unknown facts read without sudo: sudo is only worth trying when the login is known not root.
    const QString sudo = facts && !facts->root ? QStringLiteral("sudo -n ") : QString();
    // exec merges both streams, so without the redirect an error message would be returned as the
    // file's text.
    QCoro::Task<ExecResult> reading =
        exec(tools, handle, sudo + QStringLiteral("cat %1 2>/dev/null").arg(shellQuoted(path)));
    const ExecResult result = co_await reading;
    // The exit code is dropped, so an empty file and a failed read look alike. The text is also
    // trimmed by exec, so blanks at either end of the file are missing from it.
    co_return result.output;
}

QCoro::Task<std::optional<QString>> homeOf(McpTools &tools, SessionHandle handle, QString user)
{
    QCoro::Task<ExecResult> asking =
        exec(tools, handle, QStringLiteral("getent passwd %1 | cut -d: -f6").arg(shellQuoted(user)));
    const ExecResult answer = co_await asking;
    const QString first = answer.output.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The pipeline's exit code is that of cut, so an unknown user still yields 0 with empty
    // output; the test for a leading slash is what catches it.
    if (answer.exitCode != 0 || !first.startsWith(QLatin1Char('/')) || !safeRemote(first))
        co_return std::nullopt;
    co_return first;
}

namespace {

Json serverUnready()
{
    return toolError(QStringLiteral("SERVER_UNREADY"), QStringLiteral("서버의 로그인 계정 홈을 알 수 없어요."),
                                                                      QString());
}

} // namespace

QCoro::Task<std::optional<Json>> place(McpTools &tools, SessionHandle handle, QString path, QByteArray bytes,
                                       QString group, int mode, QString owner)
{
    QCoro::Task<std::optional<LoginFacts>> learning = loginOf(tools, handle);
    const std::optional<LoginFacts> facts = co_await learning;
    // Facts also prove that the handle is not null, since loginOf returns none for a null one; the
    // code below relies on that.
    if (!facts)
        co_return serverUnready();
    // The random part keeps calls that overlap in the same home from writing to the same file.
    const QString temporary =
        facts->home + QStringLiteral("/.velmar-tmp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    FileChannel *files = handle->files();
    bool written = false;
    if (files) {
        try {
            // Mode 0600 keeps the content private to the login until install sets the final owner
            // and mode.
            QCoro::Task<> writing = files->writeFile(temporary, bytes, 0600);
            co_await writing;
            written = true;
        } catch (const RemoteFileError &) {
        }
    }
    if (!written) {
        co_return toolError(QStringLiteral("WRITE_FAILED"),
            QStringLiteral("임시 파일을 쓰지 못했어요: RemoteFileError"),
                           QStringLiteral("로그인 계정의 홈(%1)에 쓸 수 있는지 확인하세요.").arg(facts->home));
    }
    // The temporary file goes whether the install worked or not.
    const QString command =
        sudoPrefix(facts)
        + QStringLiteral("install -o %1 -g %2 -m %3 %4 %5; rc=$?; rm -f %4; exit $rc") .arg(
            shellQuoted(owner), shellQuoted(group),
            QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')), shellQuoted(temporary), shellQuoted(path));
    // rc holds install's status, which rm would otherwise replace. The prefix covers install
    // alone; rm runs as the login, which owns the temporary file. The mode is written in octal, so
    // 416 becomes "0640". Filling all placeholders in one arg call keeps a "%1" inside a path from
    // being replaced.
    QCoro::Task<ExecResult> installing = exec(tools, handle, command);
    const ExecResult result = co_await installing;
    if (result.exitCode == 0)
        co_return std::nullopt;
    co_return privilegeError(result.output, path);
}

QCoro::Task<std::optional<Json>> placeDir(McpTools &tools, SessionHandle handle, QString path, QString owner)
{
    QCoro::Task<std::optional<LoginFacts>> learning = loginOf(tools, handle);
    const std::optional<LoginFacts> facts = co_await learning;
    if (!facts)
        co_return serverUnready();
    // `owner` is used as the group name too, so the server needs a group of that name.
    const QString command =
        sudoPrefix(facts)
        + QStringLiteral("install -d -o %1 -g %1 -m 700 %2").arg(shellQuoted(owner), shellQuoted(path));
    QCoro::Task<ExecResult> installing = exec(tools, handle, command);
    const ExecResult result = co_await installing;
    if (result.exitCode == 0)
        co_return std::nullopt;
    co_return privilegeError(result.output, path);
}

Json privilegeError(const QString &output, const QString &what)
{
    // These are matched against English messages. "sudo: " matches any complaint sudo prefixes
    // with its own name, so such failures are reported as SUDO_REQUIRED as well.
    static const QRegularExpression sudoSign(
        QStringLiteral("password is required|a terminal is required|askpass|sudo: "));
    if (sudoSign.match(output).hasMatch()) {
        return toolError(QStringLiteral("SUDO_REQUIRED"),
            QStringLiteral("%1 에 sudo 비밀번호가 필요해요.").arg(what),
                QStringLiteral("사용자에게 그 서버의 로그인 계정에 비밀번호 없는 sudo 를 주거나 직접 해 달라고 하세요."));
    }
    return toolError(QStringLiteral("WRITE_FAILED"), QStringLiteral("%1 를 하지 못했어요.").arg(what), output.isEmpty()
                                                                    ? QStringLiteral("서버 경로 · 권한을 확인하세요.")
                                                                    : output);
}

Json sessionRequired()
{
    return toolError(QStringLiteral("SESSION_REQUIRED"), QStringLiteral("이 호스트에 내가 연 세션이 없어요(또는 그런 session_id 가 없어요)."),
                                            QStringLiteral("open_session {host_id} 으로 먼저 여세요."));
}

// Exactly one member is set in what comes back: a failure goes with a null handle, a usable handle
// with no failure.
QCoro::Task<FileSession> fileSession(McpTools &tools, QString aiId, QString hostId, Json arguments, AiState state)
{
    SessionHandle handle = sessionOn(tools, aiId, hostId, arguments);
    if (!handle)
        co_return FileSession{nullptr, sessionRequired()};
    QCoro::Task<std::optional<Json>> gating = inputGate(tools, aiId, handle, state);
    std::optional<Json> refused = co_await gating;
    if (refused)
        co_return FileSession{nullptr, std::move(refused)};
    // Looked up after the gate, which can suspend, so the answer reflects the session as it is
    // now.
    if (!handle->files()) {
        co_return FileSession{
            nullptr,
            toolError(QStringLiteral("FILES_UNAVAILABLE"),
                                     QStringLiteral("이 세션으로는 파일을 쓸 수 없어요(SSH 세션만)."), QString())};
    }
    co_return FileSession{std::move(handle), std::nullopt};
}

bool safeRemote(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\'') || c == QChar(0))
            return false;
    }
    // Whole segments are compared: "/srv/../etc" is refused while "/srv/a..b" passes.
    return !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool forbiddenSegment(const QString &segment)
{
    static const QStringList names{
        QStringLiteral(".ssh"), QStringLiteral(".git"),  QStringLiteral(".gnupg"),
                                                                        QStringLiteral(".aws"), QStringLiteral(".kube"), QStringLiteral(".docker")};
    // The prefix test covers ".env" itself and names such as ".env.local" or ".envrc"; the listed
    // names must match exactly, including case.
    return names.contains(segment) || segment.startsWith(QLatin1String(".env"));
}

std::optional<QString> rootOf(const McpTools &tools, const QString &localPath)
{
    const LocalFiles *files = tools.parts.localFiles;
    if (!files || !localPath.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<QString> real = files->realDir(localPath);
    // "/" needs its own test, because the prefix test below would look for "//" and miss it. This
    // and the later checks use the resolved folder, not the path that was asked for.
    if (!real || *real == QLatin1String("/"))
        return std::nullopt;
    // A folder that holds the home folder would hand out everything below it, home included.
    const QString home = files->home();
    // Home is compared both as reported and as resolved, in case the two differ. For "/home/ann",
    // the folders "/home/ann" and "/home" are refused and "/home/ann/site" passes; the added slash
    // keeps "/home/an" from counting as a parent.
    for (const std::optional<QString> &h : {std::optional<QString>(home), files->realDir(home)}) {
        if (h && !h->isEmpty() && (*real == *h || h->startsWith(*real + QLatin1Char('/'))))
            return std::nullopt;
    }
    // Every level is checked, so a folder deep below a forbidden one is refused too.
    for (const QString &segment : real->split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (forbiddenSegment(segment))
            return std::nullopt;
    }
    return real;
}

} // namespace vt::mcp
