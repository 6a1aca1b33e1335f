// create_deploy_key, install_deploy_key, install_deploy_token and list_deploy_keys: read-only
// repository access for a service user. Private keys and tokens go from the host book straight to
// files of mode 0600 on the server and never into a result or the work log.

#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/mcp/remote_files.h"
#include "app/terminal/host_key_board.h"
#include "domain/ports/clock.h"
#include "domain/ports/ssh_key_tool.h"
#include "domain/rules/git_repo.h"
#include "domain/rules/key_fingerprint.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace vt::mcp {

namespace {

// Bytes read per command: their base64 stays well below the 4000-character output cut.
constexpr qint64 readChunk = 2400;
// An ssh config or known hosts file larger than this is not read (nor rewritten): each chunk is a
// command on the server, and the file would be held whole here.
constexpr qint64 readWholeMax = 1 << 20;

QString repoRule()
{
    return QStringLiteral("repository(SSH 꼴 git@host:group/repo.git · ssh://git@host:port/path 또는 계정 · 토큰 없는 "
                          "https://host/path)");
}

QString userRule()
{
    return QStringLiteral("user(서비스 사용자 이름 — <앱>-<인스턴스>)");
}

// The repository argument. Hosts and users must begin with a letter or digit as well, so that no
// repository text reads as an option of the commands it goes into.
GitRepo repoOf(const Json &arguments)
{
    const std::optional<GitRepo> repo = parseGitRepo(reqStr(arguments, "repository").trimmed());
    // An empty text fails this check as well. A repository without a user skips it, because the
    // user is optional.
    const auto leadsWell = [](const QString &text) { return !text.isEmpty() && text.front().isLetterOrNumber(); };
    if (!repo || !leadsWell(repo->host) || (repo->user && !leadsWell(*repo->user)))
        throw BadToolInput(repoRule());
    return *repo;
}

QString userOf(const Json &arguments)
{
    // A lowercase letter or underscore, then up to 31 lowercase letters, digits, underscores or
    // hyphens: shop-main passes, while Shop, 1shop and -shop are refused. The name becomes part of
    // commands and of the work log.
    static const QRegularExpression rule(QStringLiteral("^[a-z_][a-z0-9_-]{0,31}$"));
    const std::optional<QString> user = optStr(arguments, "user");
    if (!user || !rule.match(*user).hasMatch())
        throw BadToolInput(userRule());
    return *user;
}

// Finds the stored key or token for this host and repository. Repositories are compared by slug
// and not by text, so two spellings with the same slug share one key. The first match wins;
// without a host book there is none.
std::optional<SshKey> deployKeyOf(const McpTools &tools, const QString &hostId, const GitRepo &repo)
{
    if (!tools.hosts)
        return std::nullopt;
    const QString slug = repo.slug();
    for (const SshKey &key : tools.hosts->keys()) {
        // The last test skips a key of the wrong kind: an https repository only accepts an entry
        // of type token, and an SSH repository only accepts the other types.
        if (!key.deploy || key.deploy->hostId != hostId || (key.type == QLatin1String("token")) != repo.https)
            continue;
        // The tag keeps the repository as it was typed, so it is parsed again here. An entry that
        // no longer parses is passed over.
        const std::optional<GitRepo> stored = parseGitRepo(key.deploy->repository);
        if (stored && stored->slug() == slug)
            return key;
    }
    return std::nullopt;
}

QString isoOf(const std::optional<Instant> &time)
{
    return time ? time->toIso() : QString();
}

Json failure(const char *code, const QString &error, const QString &hint)
{
    return toolError(QString::fromLatin1(code), error, hint);
}

Json userNotFound(const QString &user)
{
    return failure("USER_NOT_FOUND", QStringLiteral("서버에 %1 사용자가 없어요.").arg(user),
                                                    QStringLiteral("설치 스크립트로 서비스 사용자를 먼저 만드세요."));
}

// A whole file as the login user can read it (sudo -n unless root), in chunks small enough for the
// command output cut. The outer none is a failed read; the inner none a missing file.
struct WholeRead {
    // False means the read failed and bytes says nothing. True without bytes means there is no
    // such file, and true with an empty array means the file exists but is empty.
    bool ok = false;
    std::optional<QByteArray> bytes;
};

// Fetches the file in rounds of one command each and checks every answer against the size told in
// the first round. A file of 5000 bytes takes three rounds, starting at bytes 1, 2401 and 4801 and
// bringing 2400, 2400 and 200 bytes.
QCoro::Task<WholeRead> readWhole(McpTools &tools, SessionHandle handle, QString path)
{
    QCoro::Task<std::optional<LoginFacts>> learning = loginOf(tools, handle);
    const std::optional<LoginFacts> facts = co_await learning;
    // With -n, sudo fails at once where it would otherwise wait for a password that nobody can
    // type. If the login facts are not known, the command runs without sudo.
    const QString sudo = facts && !facts->root ? QStringLiteral("sudo -n ") : QString();
    QByteArray bytes;
    // Below zero until the first answer has told the size; the checks further down use this to
    // recognise the first round.
    qint64 size = -1;
    // The body must run at least once, even for an empty file, since only the command can tell
    // whether the file exists. A size of 0 then passes with an empty chunk and ends the loop.
    do {
        // The script gets the path as $1 and the start byte as $2, which tail counts from 1, hence
        // the size so far plus one. It prints "absent" and exits with 0 for a missing file, which
        // keeps that case apart from a failure. Otherwise it prints a line with the size and one
        // line of base64; tr removes the line breaks that base64 puts in.
        const QString command =
            sudo
            + QStringLiteral("sh -c 'test -e \"$1\" || { echo absent; exit 0; }; printf \"size %s\\n\" "
                                  "\"$(wc -c < \"$1\")\" && tail -c \"+$2\" \"$1\" | head -c %1 | base64 | tr -d "
                                  "\"\\n\"' sh %2 %3")
                                 .arg(readChunk)
                                 .arg(shellQuoted(path))
                                 .arg(bytes.size() + 1);
        QCoro::Task<ExecResult> reading = exec(tools, handle, command);
        const ExecResult result = co_await reading;
        if (result.exitCode != 0)
            co_return WholeRead{};
        // Only the first round may report a missing file. If the file disappears later, the answer
        // has no size line and the read fails below, so a partial file is not mistaken for none.
        if (result.output == QLatin1String("absent") && size < 0)
            co_return WholeRead{true, std::nullopt};
        const QStringList lines = result.output.split(QLatin1Char('\n'));
        bool number = false;
        // value(0) gives an empty string if there is no such line, and mid(5) skips the word
        // "size" and its space. Trimming matters because some versions of wc pad the number with
        // spaces.
        const qint64 told = lines.value(0).startsWith(QLatin1String("size "))
                                ? lines.value(0).mid(5).trimmed().toLongLong(&number)
                                : -1;
        if (!number || told > readWholeMax || (size >= 0 && told != size))
            co_return WholeRead{}; // unreadable, too large, or changed while being read
        size = told;
        const auto chunk =
            QByteArray::fromBase64Encoding(lines.value(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The chunk must have exactly the length that is due: with 4800 of 5000 bytes held, that
        // is 200. This catches output that was cut short, and it also guarantees that each round
        // moves forward, so the loop ends.
        if (!chunk || chunk.decoded.size() != std::min(readChunk, size - bytes.size()))
            co_return WholeRead{};
        bytes += chunk.decoded;
    } while (bytes.size() < size);
    co_return WholeRead{true, bytes};
}

bool isUtf8(const QByteArray &bytes)
{
    // Stateless makes a character that is cut off at the end of the bytes count as an error;
    // otherwise the decoder would wait for the rest in a later call. Empty input passes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoding is lazy: the conversion runs the check
    Q_UNUSED(text);
    return !decoder.hasError();
}

// A file in another encoding is not rewritten: a round trip through text would change its bytes.
Json notUtf8(const QString &path)
{
    return failure("WRITE_FAILED", QStringLiteral("%1 를 하지 못했어요.").arg(path),
                   QStringLiteral("UTF-8 이 아닌 바이트가 있어 파일을 그대로 두었어요. 사람이 직접 고치게 하세요."));
}

Json unreadable(const QString &path)
{
    return privilegeError(QString(), path);
}

// Both lines hold at least a host, a key type and key data, and the type and data agree.
bool sameKey(const QString &a, const QString &b)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList x = a.trimmed().split(space, Qt::SkipEmptyParts);
    const QStringList y = b.trimmed().split(space, Qt::SkipEmptyParts);
    // The size checks come first so that indexes 1 and 2, the key type and the key data, exist. A
    // comment after the key data plays no part.
    return x.size() >= 3 && y.size() >= 3 && x[1] == y[1] && x[2] == y[2];
}

QStringList nonBlankLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of a file with Windows line ends, so such
        // lines compare equal to scanned ones.
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}

// The file's own lines stay byte for byte; only this repository's earlier block is taken out, and
// the new one goes at the end.
QByteArray withConfigBlock(const QByteArray &config, const GitRepo &repo, const QString &keyFile)
{
    const QString slug = repo.slug();
    // The slug is part of both marker lines, which lets the blocks of several repositories stand
    // in one file and be replaced one at a time.
    const QByteArray begin = (QStringLiteral("# >>> velmar deploy ") + slug).toUtf8();
    const QByteArray end = (QStringLiteral("# <<< velmar deploy ") + slug).toUtf8();
    QList<QByteArray> kept;
    bool inBlock = false;
    // Splitting an empty array gives one empty entry, which would turn into a blank first line; an
    // empty file therefore starts with no lines at all.
    QList<QByteArray> lines = config.isEmpty() ? QList<QByteArray>() : config.split('\n');
    // The final newline leaves an empty entry after the last line. It is dropped here because the
    // join at the end adds that newline again.
    if (config.endsWith('\n'))
        lines.removeLast();
    for (const QByteArray &line : lines) {
        // The whole line has to match, so a slug that is only the beginning of another one does
        // not take out the other's block.
        if (!inBlock && line.trimmed() == begin) {
            inBlock = true;
            continue;
        }
        if (inBlock) {
            if (line.trimmed() == end)
                inBlock = false;
            continue;
        }
        kept << line;
    }
    // Sets the new block apart with one blank line unless one is there already. When a block at
    // the end is replaced, the blank line before it was kept and is used again, so repeated
    // installs do not pile up blank lines.
    if (!kept.isEmpty() && !kept.last().trimmed().isEmpty())
        kept << QByteArray();
    QStringList block{QString::fromUtf8(begin), QStringLiteral("Host velmar-") + slug,
                      QStringLiteral("  HostName ") + repo.host};
    // 22 is the default port of ssh, so the line is only needed for other ports.
    if (repo.port != 22)
        block << QStringLiteral("  Port %1").arg(repo.port);
    // IdentitiesOnly keeps ssh to the configured key files; otherwise it could also offer keys
    // from an agent, and the git server might accept one that belongs to another account.
    block << QStringLiteral("  User ") + repo.user.value_or(QString()) << QStringLiteral("  IdentityFile ") + keyFile
          << QStringLiteral("  IdentitiesOnly yes") << QString::fromUtf8(end);
    for (const QString &line : block)
        kept << line.toUtf8();
    return kept.join('\n') + '\n';
}

// The file as it was, with the new lines after it.
QByteArray withLinesAppended(const QByteArray &text, const QStringList &added)
{
    QByteArray out = text;
    // Without this newline the first added line would run on from an unfinished last line and
    // spoil both.
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
    for (const QString &line : added)
        out += line.toUtf8() + '\n';
    return out;
}

// Makes an Ed25519 key pair for one host and SSH repository, stores it in the host book and
// returns the public half. Nothing is put on the server here; installDeployKey does that after a
// person has registered the public key.
QCoro::Task<Json> createDeployKey(McpTools *tools, Json arguments, WorkLogActor actor)
{
    const QString hostId = reqStr(arguments, "host_id");
    const std::optional<Host> host = tools->hosts ? tools->hosts->host(hostId) : std::nullopt;
    if (!host)
        co_return err(QStringLiteral("HOST_NOT_FOUND"));
    const GitRepo repo = repoOf(arguments);
    if (repo.https)
        throw BadToolInput(QStringLiteral("repository — https 저장소는 배포 키가 아니라 배포 토큰(사람이 호스트 › 키 › "
                                          "「배포 토큰」에 넣고 install_deploy_token)"));
    // A repeated call returns the key that exists, with created set to false, so a public key that
    // is already registered stays valid. This comes before the check for the key tool and
    // therefore works without it.
    if (const std::optional<SshKey> known = deployKeyOf(*tools, hostId, repo)) {
        co_return toolOk(Json{{"key_id", toStd(known->id)},
                              {"public_key", toStd(known->publicKey)},
                              {"created", false},
                              {"repository", toStd(known->deploy->repository)}});
    }
    const SshKeyTool *keyTool = tools->parts.keyTool;
    // Checked before the pair is generated, since a pair that cannot be saved would be of no use.
    if (!keyTool || !tools->hosts->ready())
        co_return failure("KEYS_UNAVAILABLE", QStringLiteral("키를 만들 수 없어요(보관함이 열리지 않음)."), QString());
    const QString repository = reqStr(arguments, "repository").trimmed();
    QCoro::Task<GeneratedKey> generating = keyTool->generateEd25519(QStringLiteral("velmar-deploy ") + repo.slug());
    const GeneratedKey pair = co_await generating;
    SshKey key;
    key.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    key.name = QStringLiteral("배포 키 · %1 · %2").arg(host->name, repo.path);
    key.type = QStringLiteral("ed25519");
    key.privateKey = pair.privateKey;
    key.publicKey = pair.publicKey;
    // A new tag carries the host, the repository as typed and the creation time. installDeployKey
    // later saves the key again with the user and time of the install.
    key.deploy = DeployTag{hostId, repository, tools->clock().now(), std::nullopt, std::nullopt, std::nullopt};
    QCoro::Task<> saving = tools->hosts->saveKey(key);
    // The save is awaited before the public key is logged or returned, so a person is not asked to
    // register a key whose private half was never stored.
    co_await saving;
    if (tools->parts.logs) {
        tools->parts.logs->record(WorkLogType::deployKey, actor,
                                  {.hostId = hostId,
                                   .hostName = host->name,
                                   .summary = QStringLiteral("배포 키 만듦 · %1:%2").arg(repo.host, repo.path)});
    }
    co_return toolOk(
        Json{{"key_id", toStd(key.id)},
             {"public_key", toStd(key.publicKey)},
             {"created", true},
             {"repository", toStd(repository)},
             {"hint", "사용자에게 이 공개 키를 저장소의 읽기 전용 배포 키로 넣어 달라고 하세요(gitlab: "
                      "Settings › Repository › Deploy keys · 「쓰기 허용」 끔). 그다음 install_deploy_key."}});
}

// Puts the stored key on the server for one service user, together with a config block and the git
// server's host keys. All reads, checks and the person's approval come before the first file is
// placed, so stopping at any of them leaves no half-made setup. A call that needs approval returns
// early, and the same call is made again afterwards and starts from the beginning.
QCoro::Task<Json> installDeployKey(McpTools *tools, Json arguments, QString aiId, QString aiName, AiState state,
                                   WorkLogActor actor)
{
    const QString hostId = reqStr(arguments, "host_id");
    const std::optional<Host> host = tools->hosts ? tools->hosts->host(hostId) : std::nullopt;
    if (!host)
        co_return err(QStringLiteral("HOST_NOT_FOUND"));
    const GitRepo repo = repoOf(arguments);
    if (repo.https)
        throw BadToolInput(QStringLiteral("repository — https 저장소는 install_deploy_token(배포 토큰)으로 받아요"));
    const QString user = userOf(arguments);
    const std::optional<SshKey> key = deployKeyOf(*tools, hostId, repo);
    if (!key) {
        co_return failure(
            "KEY_NOT_FOUND",
            QStringLiteral("이 호스트 · 저장소의 배포 키가 없어요."),
                           QStringLiteral("create_deploy_key 로 먼저 만들고 사람이 저장소에 넣게 하세요."));
    }
    QCoro::Task<FileSession> choosing = fileSession(*tools, aiId, hostId, arguments, state);
    const FileSession session = co_await choosing;
    if (session.failure)
        co_return *session.failure;
    QCoro::Task<std::optional<QString>> finding = homeOf(*tools, session.handle, user);
    const std::optional<QString> home = co_await finding;
    if (!home)
        co_return userNotFound(user);

    // The scan runs on the server, because that is the machine that will connect to the
    // repository. The -T 10 limits the wait for a silent host to ten seconds, and -- ends the
    // options. Error output is dropped, and an empty result below stands for failure.
    const QString scan = repo.port == 22
        ? QStringLiteral("ssh-keyscan -T 10 -- %1 2>/dev/null").arg(shellQuoted(repo.host))
        : QStringLiteral("ssh-keyscan -T 10 -p %1 -- %2 2>/dev/null").arg(repo.port).arg(shellQuoted(repo.host));
    QCoro::Task<ExecResult> scanning = exec(*tools, session.handle, scan);
    const ExecResult scanned = co_await scanning;
    QStringList serverLines;
    for (const QString &line : nonBlankLines(scanned.output)) {
        // Drops comment lines and whatever yields no key fingerprint, so stray output cannot end
        // up in known_hosts.
        if (!line.startsWith(QLatin1Char('#')) && keyFingerprint(line))
            serverLines << line;
    }
    // The order of the scanned lines can differ from run to run. Sorting gives repeated calls the
    // same list, which matters because the approval is looked up with these lines.
    std::sort(serverLines.begin(), serverLines.end());
    if (serverLines.isEmpty()) {
        co_return failure(
            "GIT_HOST_UNREACHABLE",
            QStringLiteral("서버에서 %1 의 지문을 읽지 못했어요.").arg(repo.host),
                QStringLiteral("서버에서 그 저장소 서버로 나가는 SSH(%1) 가 막히지 않았는지 보세요 — 막혔으면 "
                                         "https 저장소 + install_deploy_token.")
                                   .arg(repo.port));
    }

    const QString sshDir = *home + QStringLiteral("/.ssh");
    const QString knownPath = sshDir + QStringLiteral("/known_hosts");
    QCoro::Task<WholeRead> readingKnown = readWhole(*tools, session.handle, knownPath);
    const WholeRead known = co_await readingKnown;
    if (!known.ok)
        co_return unreadable(knownPath);
    // A missing file counts as an empty one, so every scanned line is then new.
    const QByteArray knownBytes = known.bytes.value_or(QByteArray());
    if (!isUtf8(knownBytes))
        co_return notUtf8(knownPath);
    const QStringList present = nonBlankLines(QString::fromUtf8(knownBytes));
    QStringList added;
    // Only lines whose key is not yet in the file are collected. If three keys were scanned and
    // two are present, one remains to be approved and added.
    for (const QString &line : serverLines) {
        if (std::none_of(present.begin(), present.end(), [&line](const QString &p) { return sameKey(p, line); }))
            added << line;
    }
    if (!added.isEmpty()) {
        HostKeyBoard *board = tools->parts.hostKeys;
        // Without a board no person can confirm the fingerprints, so the install stops here and
        // does not add them unconfirmed.
        if (!board)
            co_return failure("HOST_KEY_UNTRUSTED", QStringLiteral("저장소 서버 지문을 믿을 수 없어요."), QString());
        // The question is about these exact lines for this host, repository server and port. The
        // scan is repeated on each call, so what gets written is what was just read and found
        // approved.
        if (!board->approved(hostId, repo.host, repo.port, added)) {
            const HostKeyRequest &request =
                board->submit(aiId, aiName, repo.host, hostId, host->name, added, repo.port);
            // Waiting is reported as a normal result and not as an error. No file has been placed
            // yet, and the request id lets the caller wait for the person's answer.
            co_return toolOk(Json{{"state", "waiting_for_person"},
                                  {"waiting_for", "host_key"},
                                  {"request_id", toStd(request.id)},
                                  {"fingerprints", toJson(request.fingerprints())},
                                  {"hint", "사용자에게 AI 패널의 「저장소 서버 지문」 카드를 봐 달라고 하고 "
                                           "get_work_request {request_id, wait_seconds: 50} 로 기다린 뒤 같은 인자로 "
                                           "다시 부르세요."}});
        }
    }

    // Read before anything is placed, so a config that cannot be read or is not UTF-8 stops the
    // install while the server's files are still as they were.
    const QString configPath = sshDir + QStringLiteral("/config");
    QCoro::Task<WholeRead> readingConfig = readWhole(*tools, session.handle, configPath);
    const WholeRead config = co_await readingConfig;
    if (!config.ok)
        co_return unreadable(configPath);
    if (!isUtf8(config.bytes.value_or(QByteArray())))
        co_return notUtf8(configPath);
    // The slug in the name gives each repository its own key file, and installing again replaces
    // that same file.
    const QString keyFile = sshDir + QStringLiteral("/velmar_deploy_") + repo.slug();

    QCoro::Task<std::optional<Json>> makingDir = placeDir(*tools, session.handle, sshDir, user);
    if (std::optional<Json> failed = co_await makingDir)
        co_return *failed;
    QString privateKey = key->privateKey;
    // OpenSSH may reject a private key file whose last line has no newline.
    if (!privateKey.endsWith(QLatin1Char('\n')))
        privateKey += QLatin1Char('\n');
    // The key goes before the config, so that the config does not name a file that is not there
    // yet. Mode 0600 is needed because ssh ignores a private key that others can read.
    QCoro::Task<std::optional<Json>> placingKey =
        place(*tools, session.handle, keyFile, privateKey.toUtf8(), user, 0600, user);
    if (std::optional<Json> failed = co_await placingKey)
        co_return *failed;
    const QByteArray newConfig = withConfigBlock(config.bytes.value_or(QByteArray()), repo, keyFile);
    QCoro::Task<std::optional<Json>> placingConfig =
        place(*tools, session.handle, configPath, newConfig, user, 0600, user);
    if (std::optional<Json> failed = co_await placingConfig)
        co_return *failed;
    // known_hosts is left untouched when it already has every key. Its content is public, so 0644
    // is enough here.
    if (!added.isEmpty()) {
        const QByteArray knownText = withLinesAppended(knownBytes, added);
        QCoro::Task<std::optional<Json>> placingKnown =
            place(*tools, session.handle, knownPath, knownText, user, 0644, user);
        if (std::optional<Json> failed = co_await placingKnown)
            co_return *failed;
    }

    // The key is marked as installed only after every file is in place; an earlier failure returns
    // before this, and the list does not show an install that did not finish.
    QCoro::Task<> saving =
        tools->hosts->saveKey(key->withDeploy(key->deploy->installed(user, tools->clock().now())));
    co_await saving;
    if (tools->parts.logs) {
        QString summary = QStringLiteral("배포 키 넣음");
        if (!added.isEmpty())
            summary += QStringLiteral(" · known_hosts %1줄(사람 확인)").arg(added.size());
        tools->parts.logs->record(
            WorkLogType::deployKey, actor,
            {.command = QStringLiteral("install_deploy_key %1:%2 → %3 (%4)").arg(repo.host, repo.path, user, keyFile),
                                       .hostId = hostId, .hostName = host->name,
                                       .sessionId = session.handle->recordId(), .summary = summary});
    }
    // If there is no alias address, clone_url is returned as an empty string.
    const QString cloneUrl = repo.aliasUrl().value_or(QString());
    co_return toolOk(Json{{"user", toStd(user)},
                          {"key_path", toStd(keyFile)},
                          {"clone_url", toStd(cloneUrl)},
                          {"known_hosts", added.isEmpty() ? "present" : "added"},
                          {"owner_set", true},
                          {"hint", toStd(QStringLiteral("서버에서 %1 로 git clone %2 하세요(이 배포 키만 써요).") .arg(
                                       user, cloneUrl))}});
}

// Letters, digits and - . _ ~ stay as they are, and so do the five characters passed in. The rest
// is encoded: a:b@c becomes a%3Ab%40c, so that a colon or @ inside a name or token is not read as
// a separator of the address.
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

// Writes a token that a person has entered into a credential file of the service user and points
// that user's git at it, for this one repository address. The host book is updated last, once the
// file and both git settings have succeeded.
QCoro::Task<Json> installDeployToken(McpTools *tools, Json arguments, QString aiId, AiState state, WorkLogActor actor)
{
    const QString hostId = reqStr(arguments, "host_id");
    const std::optional<Host> host = tools->hosts ? tools->hosts->host(hostId) : std::nullopt;
    if (!host)
        co_return err(QStringLiteral("HOST_NOT_FOUND"));
    const GitRepo repo = repoOf(arguments);
    if (!repo.https)
        throw BadToolInput(
            QStringLiteral("repository — SSH 저장소는 create_deploy_key · install_deploy_key 로 받아요"));
    const QString user = userOf(arguments);
    const std::optional<SshKey> token = deployKeyOf(*tools, hostId, repo);
    // The user name is required along with the token, because the credential line is made of both.
    if (!token || !token->deploy->tokenUser || token->deploy->tokenUser->isEmpty()) {
        co_return failure(
            "TOKEN_NOT_FOUND",
            QStringLiteral("이 호스트 · 저장소의 배포 토큰이 없어요."),
                QStringLiteral("사용자에게 git 서버에서 읽기 전용 배포 토큰을 만들어 velmar-term 의 호스트 › 키 › "
                                         "「배포 토큰」에 넣어 달라고 하세요."));
    }
    QCoro::Task<FileSession> choosing = fileSession(*tools, aiId, hostId, arguments, state);
    const FileSession session = co_await choosing;
    if (session.failure)
        co_return *session.failure;
    QCoro::Task<std::optional<QString>> finding = homeOf(*tools, session.handle, user);
    const std::optional<QString> home = co_await finding;
    if (!home)
        co_return userNotFound(user);

    const QString httpsUrl = repo.httpsUrl();
    const QString tokenFile = *home + QStringLiteral("/.git-credentials-velmar-") + repo.slug();
    // One line in the format of git's credential store: the https address with the encoded user
    // and token before the host. The mid call cuts the scheme, 8 characters, off the address
    // because it has been written at the front already.
    const QString line = QStringLiteral("https://") + percentEncoded(*token->deploy->tokenUser) + QLatin1Char(':')
                                        + percentEncoded(token->privateKey) + QLatin1Char('@')
                                        + httpsUrl.mid(int(qstrlen("https://"))) + QLatin1Char('\n');
    QCoro::Task<std::optional<Json>> placing =
        place(*tools, session.handle, tokenFile, line.toUtf8(), user, 0600, user);
    if (std::optional<Json> failed = co_await placing)
        co_return *failed;
    // A credential section that names an address applies only to matching addresses, so other
    // https repositories of this user keep their own settings. Dots in the address do no harm: git
    // takes the section name up to the first dot and the setting name after the last.
    const QString section = QStringLiteral("credential.") + httpsUrl;
    const QStringList settings{QStringLiteral("git config --global %1 %2") .arg(
        shellQuoted(section + QStringLiteral(".helper")), shellQuoted(QStringLiteral("store --file=") + tokenFile)),
        QStringLiteral("git config --global %1 true").arg(shellQuoted(section + QStringLiteral(".useHttpPath")))};
    // Runs as the service user with that user's home, since --global writes to the configuration
    // found there. The first failure ends the call before the token is marked as installed.
    for (const QString &setting : settings) {
        QCoro::Task<ExecResult> setting_ = execAs(*tools, session.handle, user, *home, setting);
        const ExecResult done = co_await setting_;
        if (done.exitCode != 0)
            co_return privilegeError(done.output, QStringLiteral("%1 의 git 설정").arg(user));
    }

    QCoro::Task<> saving =
        tools->hosts->saveKey(token->withDeploy(token->deploy->installed(user, tools->clock().now())));
    co_await saving;
    if (tools->parts.logs) {
        tools->parts.logs->record(
            WorkLogType::deployKey, actor,
            {.command = QStringLiteral("install_deploy_token %1 → %2 (%3)").arg(httpsUrl, user, tokenFile),
                                       .hostId = hostId, .hostName = host->name,
                                       .sessionId = session.handle->recordId(),
                                       .summary = QStringLiteral("배포 토큰 넣음")});
    }
    co_return toolOk(Json{
        {"user", toStd(user)},
        {"credential_file", toStd(tokenFile)},
        {"clone_url", toStd(httpsUrl)},
        {"hint", toStd(QStringLiteral("서버에서 %1 로 git clone %2 하세요(그 저장소 주소에만 이 토큰을 써요).") .arg(
                     user, httpsUrl))}});
}

// Lists the deploy keys and tokens of one host from the host book alone, without connecting to the
// server.
QCoro::Task<Json> listDeployKeys(McpTools *tools, Json arguments)
{
    const QString hostId = reqStr(arguments, "host_id");
    if (!tools->hosts || !tools->hosts->host(hostId))
        co_return err(QStringLiteral("HOST_NOT_FOUND"));
    Json rows = Json::array();
    for (const SshKey &key : tools->hosts->keys()) {
        if (!key.deploy || key.deploy->hostId != hostId)
            continue;
        const bool token = key.type == QLatin1String("token");
        Json row = Json::object();
        row["key_id"] = toStd(key.id);
        row["kind"] = token ? "token" : "ssh";
        row["repository"] = toStd(key.deploy->repository);
        // A token entry has no public half to show. The private key field, which holds the token
        // itself for such entries, is left out of every row.
        if (!token)
            row["public_key"] = toStd(key.publicKey);
        row["created_at"] = toStd(key.deploy->createdAt.toIso());
        // Null tells the caller that the key was created but not yet installed.
        row["installed_at"] = key.deploy->installedAt ? Json(toStd(isoOf(key.deploy->installedAt))) : Json(nullptr);
        row["installed_user"] = key.deploy->installedUser ? Json(toStd(*key.deploy->installedUser)) : Json(nullptr);
        rows.push_back(row);
    }
    co_return toolOk(Json{{"keys", rows}});
}

} // namespace

// Enters the four tools in the handler table. The handlers keep a plain pointer to tools, so that
// object must stay at its address for as long as they can be called. They receive their arguments
// by reference, but the coroutines take them by value; the copies live in the coroutine and remain
// valid after it suspends.
void registerDeployTools(McpTools &tools)
{
    McpTools *self = &tools;
    tools.handlers[QStringLiteral("create_deploy_key")] =
                       [self](const Json &arguments, const QString &, const AiState &, const WorkLogActor &actor,
                              const QString &) { return createDeployKey(self, arguments, actor); };
    tools.handlers[QStringLiteral("install_deploy_key")] = [self](const Json &arguments, const QString &aiId,
                                                                  const AiState &state, const WorkLogActor &actor,
                                                                  const QString &aiName) {
        return installDeployKey(self, arguments, aiId, aiName, state, actor);
    };
    tools.handlers[QStringLiteral("install_deploy_token")] = [self](const Json &arguments, const QString &aiId,
                                                                    const AiState &state, const WorkLogActor &actor,
                                                                    const QString &) {
        return installDeployToken(self, arguments, aiId, state, actor);
    };
    tools.handlers[QStringLiteral("list_deploy_keys")] = [self](const Json &arguments, const QString &, const AiState &,
                                                                const WorkLogActor &, const QString &) {
        return listDeployKeys(self, arguments);
    };
}

} // namespace vt::mcp
