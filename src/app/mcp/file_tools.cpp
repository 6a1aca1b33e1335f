// upload_files: files from an approved local folder to the agent's SSH session's server.
#include "app/agents/work_board.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/remote_files.h"
#include "domain/ports/file_channel.h"
#include "domain/ports/local_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace vt::mcp {

namespace {

// Uploads local files over an agent's SSH session in stages: the arguments, session and folder
// approval are checked first, then every listed file on disk, and only then are server folders
// made and bytes written. uploadFiles drives the stages, and checkFiles turns the JSON list into
// UploadEntry values or the first failure, so a bad entry late in the list stops the call before
// anything is sent. Files then go one at a time; the first that fails ends the run and the earlier
// ones stay on the server. recordUpload logs the transfer whether or not it finished, and a lone
// archive can be unpacked afterwards.
constexpr qsizetype uploadMaxFiles = 200;
// 50 × 1024 × 1024 bytes, counted over all files of one call. Files are read whole into memory, so
// this sum also limits how much one read is expected to hold.
constexpr qint64 uploadMaxBytes = 52'428'800;
constexpr std::chrono::milliseconds mkdirLimit{20'000};

// One file to send. local is the path as the agent wrote it and is used in messages; real is the
// path that passed the folder checks and is the one opened for reading.
struct UploadEntry {
    QString local;
    int mode = 0644;
    QString real;
    QString remote;
    qint64 size = 0;
};

Json uploadFailure(const char *code, const QString &error, const QString &hint)
{
    return toolError(QString::fromLatin1(code), error, hint);
}

// The checked entries, or the failure of the first element that does not pass.
struct CheckedFiles {
    std::vector<UploadEntry> entries;
    qint64 total = 0;
    std::optional<Json> failure;
};

// Malformed input throws BadToolInput, while a well-formed entry whose file is missing, outside
// the folder, forbidden or too large comes back in failure. On a failure, entries holds just the
// files before it, so callers must look at failure first.
CheckedFiles checkFiles(const LocalFiles &localFiles, const Json &files, const QString &root)
{
    static const QRegularExpression modeForm(QStringLiteral("^0?[0-7]{3}$"));
    CheckedFiles out;
    for (const Json &item : files) {
        if (!item.is_object() || !item.contains("local") || !item["local"].is_string() || !item.contains("remote")
            || !item["remote"].is_string())
            throw BadToolInput(QStringLiteral("files[{local, remote}]"));
        UploadEntry entry;
        entry.local = toQString(item["local"].get<std::string>());
        entry.remote = toQString(item["remote"].get<std::string>());
        QString mode = QStringLiteral("0644");
        // A missing or null mode keeps 0644. A mode that is not a string, such as the number 644,
        // becomes an empty text so that the pattern below rejects it with the same message as a
        // badly written one.
        if (item.contains("mode") && !item["mode"].is_null()) {
            mode = item["mode"].is_string() ? toQString(item["mode"].get<std::string>()) : QString();
        }
        if (!modeForm.match(mode).hasMatch())
            throw BadToolInput(QStringLiteral("mode(%1 — 8진 글 예: \"0644\")").arg(entry.local));
        // The text is read in base 8, so "0644" and "644" both give 420. The pattern has already
        // limited it to three octal digits with an optional leading zero, so the conversion cannot
        // fail.
        entry.mode = mode.toInt(nullptr, 8);
        if (!safeRemote(entry.remote))
            throw BadToolInput(QStringLiteral("remote(%1 — 절대 경로 · .. · 따옴표 · 줄바꿈 없이)").arg(entry.remote));
        // An absolute local path is accepted here too; the root test below applies to both forms.
        const QString path = entry.local.startsWith(QLatin1Char('/')) ? entry.local : root + u'/' + entry.local;
        const std::optional<RealFile> real = localFiles.realFile(path);
        if (!real) {
            out.failure = uploadFailure("FILE_NOT_FOUND",
                                        QStringLiteral("%1 이(가) 없거나 보통 파일이 아니에요.").arg(entry.local),
                                                       QStringLiteral("local_root 기준 경로를 확인하세요."));
            return out;
        }
        // The test is on the path realFile answered, not the one the agent gave, so a link that
        // leads out of the folder is refused. The added slash matters: with root /w/site, the file
        // /w/site2/a does not pass.
        if (!real->path.startsWith(root + u'/')) {
            out.failure = uploadFailure("OUTSIDE_ROOT",
                                        QStringLiteral("%1 은(는) 올릴 폴더 밖이에요(링크 포함).").arg(entry.local),
                                                       QStringLiteral("local_root 아래 파일만 올릴 수 있어요."));
            return out;
        }
        // Only the parts below the root are tested, folders included: for root /w/site, the file
        // /w/site/.git/config gives ".git" and "config". A forbidden folder anywhere on the way
        // therefore blocks the file.
        const QStringList below = real->path.mid(root.size() + 1).split(u'/', Qt::SkipEmptyParts);
        if (std::any_of(below.begin(), below.end(), forbiddenSegment)) {
            out.failure =
                uploadFailure("FORBIDDEN_FILE",
                              QStringLiteral("%1 은(는) 올리지 않는 파일이에요(.ssh · .git · .env*).").arg(entry.local),
                                             QStringLiteral("비밀 값은 write_secrets_file 로 쓰세요."));
            return out;
        }
        entry.real = real->path;
        entry.size = real->size;
        out.total += real->size;
        // The running sum is tested after each file, so the check stops at the file that crosses
        // the limit. A sum of exactly the limit still passes.
        if (out.total > uploadMaxBytes) {
            out.failure = uploadFailure("TOO_LARGE", QStringLiteral("한 번에 50MB 까지예요."),
                                                                    QStringLiteral("나눠서 올리세요."));
            return out;
        }
        out.entries.push_back(std::move(entry));
    }
    return out;
}

// Used for both the transfer and the unpacking, which makes two log entries for one call with
// extract_to. Without a log book it does nothing and the upload goes on.
void recordUpload(const McpTools &tools, const WorkLogActor &actor, const QString &hostId, const SessionHandle &handle,
                  const QString &command, const QString &summary)
{
    if (!tools.parts.logs)
        return;
    tools.parts.logs->record(WorkLogType::upload, actor,
                             {.command = command,
                              .hostId = hostId,
                              .hostName = handle->name(),
                              .sessionId = handle->recordId(),
                              .summary = summary});
}

// The arguments and identities are taken by value because the coroutine outlives the handler call
// that passed references to them. Only tools stays a reference and must live until the task ends.
QCoro::Task<Json> uploadFiles(McpTools &tools, Json arguments, QString aiId, AiState state, WorkLogActor actor)
{
    const QString hostId = reqStr(arguments, "host_id");
    const std::optional<QString> root = rootOf(tools, optStr(arguments, "local_root").value_or(QString()));
    if (!root)
        throw BadToolInput(QStringLiteral("local_root(이 기기에 있는 폴더의 절대 경로 · 홈 · / · .ssh 같은 곳은 안 됨)"));
    const Json files = arguments.value("files", Json());
    if (!files.is_array() || files.empty())
        throw BadToolInput(QStringLiteral("files"));
    if (static_cast<qsizetype>(files.size()) > uploadMaxFiles)
        throw BadToolInput(QStringLiteral("files 는 200개까지"));
    // Settled before the session is looked up, so a wrong extract_to is refused before any file
    // has been sent. It needs exactly one entry whose remote name ends in .tgz or .tar.gz.
    std::optional<QString> extractTo;
    if (arguments.contains("extract_to") && !arguments["extract_to"].is_null()) {
        const Json &target = arguments["extract_to"];
        const Json &only = files[0];
        const bool archive =
            files.size() == 1 && only.is_object() && only.contains("remote") && only["remote"].is_string()
            && (QString::fromStdString(only["remote"].get<std::string>()).endsWith(QLatin1String(".tgz"))
                || QString::fromStdString(only["remote"].get<std::string>()).endsWith(QLatin1String(".tar.gz")));
        if (!archive || !target.is_string() || !safeRemote(toQString(target.get<std::string>())))
            throw BadToolInput(QStringLiteral("extract_to(서버 절대 경로 · 올린 것이 .tgz 하나일 때만)"));
        extractTo = toQString(target.get<std::string>());
    }

    const SessionHandle handle = sessionOn(tools, aiId, hostId, arguments);
    if (!handle)
        co_return sessionRequired();
    QCoro::Task<std::optional<Json>> gating = inputGate(tools, aiId, handle, state);
    const std::optional<Json> refused = co_await gating;
    if (refused)
        co_return *refused;

    // Sessions through the AI account and servers of development grade may upload from any folder
    // rootOf accepts. Elsewhere the folder must be among the roots approved for this agent on this
    // host, and with no work board the answer is a refusal.
    const bool anyRoot = handle->viaAiAccount() || handle->grade() == ServerGrade::development;
    if (!anyRoot && (!tools.work || !tools.work->approvedRootsFor(aiId, hostId).contains(*root))) {
        co_return toolError(QStringLiteral("LOCAL_ROOT_NOT_APPROVED"),
            QStringLiteral("진행 중인 작업 신청에 이 올릴 폴더(%1)가 없어요.").arg(*root),
                QStringLiteral("request_work 에 local_root 를 넣어 새로 신청하고 사람이 확인한 뒤 올리세요."));
    }
    if (!handle->files()) {
        co_return toolError(QStringLiteral("FILES_UNAVAILABLE"), QStringLiteral("이 세션으로는 파일을 올릴 수 없어요(SSH 세션만)."), QString());
    }
    // rootOf answered, so the local files service is there.
    const CheckedFiles checked = checkFiles(*tools.parts.localFiles, files, *root);
    if (checked.failure)
        co_return *checked.failure;

    QStringList folders;
    // Collects each parent folder once: /srv/app/a and /srv/app/b give one /srv/app. A file
    // directly under / gives an empty text and is skipped, as the server root needs no mkdir.
    for (const UploadEntry &entry : checked.entries) {
        const QString folder = entry.remote.left(entry.remote.lastIndexOf(u'/'));
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    }
    if (!folders.isEmpty()) {
        QStringList quoted;
        for (const QString &folder : folders)
            quoted << shellQuoted(folder);
        QCoro::Task<ExecResult> making =
            exec(tools, handle, QStringLiteral("mkdir -p ") + quoted.join(u' '), mkdirLimit);
        const ExecResult made = co_await making;
        // exitCode is optional, and an empty optional is unequal to 0, so a command that ended
        // without an exit code also counts as failed.
        if (made.exitCode != 0) {
            co_return toolError(QStringLiteral("MKDIR_FAILED"),
                                               QStringLiteral("서버 폴더를 만들지 못했어요: ")
                                                              + folders.join(QStringLiteral(", ")),
                                                                             QStringLiteral("권한을 확인하세요."));
        }
    }

    Json uploaded = Json::array();
    QStringList lines{QStringLiteral("upload_files ") + *root};
    std::optional<QString> stopped;
    // Runs strictly in list order and stops at the first failure, so the size of uploaded tells
    // how many leading entries arrived.
    for (const UploadEntry &entry : checked.entries) {
        QFile file(entry.real);
        if (!file.open(QIODevice::ReadOnly)) {
            stopped = entry.local + QStringLiteral(": LocalFileError");
            break;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        // The session may have ended while earlier files went.
        FileChannel *channel = handle->files();
        bool written = false;
        if (channel) {
            // A RemoteFileError is turned into a stop rather than passed on, so that the log entry
            // below is still written for the files already sent.
            try {
                QCoro::Task<> writing = channel->writeFile(entry.remote, bytes, entry.mode);
                co_await writing;
                written = true;
            } catch (const RemoteFileError &) {
            }
        }
        if (!written) {
            stopped = entry.local + QStringLiteral(": RemoteFileError");
            break;
        }
        // The hash is of the bytes read here and handed to the channel, so the agent can compare
        // it with a checksum taken on the server. The log keeps its first 12 hex digits.
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        uploaded.push_back({{"remote", toStd(entry.remote)}, {"bytes", bytes.size()}, {"sha256", toStd(sha)}});
        lines << QStringLiteral("%1 · %2").arg(entry.remote, sha.left(12));
    }
    if (stopped)
        lines << QStringLiteral("실패: ") + *stopped;
    const qsizetype count = static_cast<qsizetype>(checked.entries.size());
    const qsizetype sent = static_cast<qsizetype>(uploaded.size());
    // Recorded before the failure answer, so a partial upload leaves a trace as well. Adding 1023
    // rounds the kilobytes up: 1 byte shows as 1KB and 1025 bytes as 2KB.
    recordUpload(tools, actor, hostId, handle, lines.join(u'\n'),
                 QStringLiteral("%1/%2개 · %3KB").arg(sent).arg(count).arg((checked.total + 1023) / 1024));
    if (stopped) {
        co_return toolError(QStringLiteral("UPLOAD_FAILED"), QStringLiteral("올리다 멈췄어요(%1/%2) — %3").arg(sent).arg(count).arg(*stopped),
                                             QStringLiteral("서버 경로 · 권한을 확인하고 남은 것을 다시 올리세요."));
    }

    Json result = Json::object();
    result["uploaded"] = std::move(uploaded);
    result["total_bytes"] = checked.total;
    if (extractTo) {
        const QString archive = checked.entries.front().remote;
        // The steps are joined with &&, so the uploaded archive is removed only after tar has
        // succeeded and stays on the server otherwise. Both paths go in through one arg call,
        // which keeps a percent sign in the first from being taken as a placeholder for the
        // second.
        QCoro::Task<ExecResult> extracting = exec(tools, handle,
                                                  QStringLiteral("mkdir -p %1 && tar -xzf %2 -C %1 && rm -f %2").arg(
                                                      shellQuoted(*extractTo), shellQuoted(archive)));
        const ExecResult extracted = co_await extracting;
        const QString code = extracted.exitCode ? QString::number(*extracted.exitCode) : QStringLiteral("null");
        recordUpload(tools, actor, hostId, handle,
                     QStringLiteral("extract %1 → %2").arg(archive, *extractTo),
                                    extracted.exitCode == 0 ? QStringLiteral("풀기 끝")
                                                            : QStringLiteral("풀기 실패(%1)").arg(code));
        if (extracted.exitCode != 0) {
            // The upload itself stands at this point; the error covers the unpacking alone. The
            // command's own output is passed on as the hint when there is any.
            co_return toolError(QStringLiteral("EXTRACT_FAILED"),
                                               QStringLiteral("올렸지만 풀지 못했어요(종료 코드 %1).").arg(code),
                                                              extracted.output.isEmpty()
                                                              ? QStringLiteral("서버 경로 · 권한을 확인하세요.")
                                                              : extracted.output);
        }
        result["extracted_to"] = toStd(*extractTo);
    }
    co_return toolOk(result);
}

} // namespace

void registerFileTools(McpTools &tools)
{
    // The handler outlives this call and keeps the plain pointer, so tools must stay at its
    // address for as long as its handlers can run.
    McpTools *self = &tools;
    tools.handlers[QStringLiteral("upload_files")] = [self](const Json &arguments, const QString &aiId,
                                                            const AiState &state, const WorkLogActor &actor,
                                                            const QString &) {
        return uploadFiles(*self, arguments, aiId, state, actor);
    };
}

} // namespace vt::mcp
