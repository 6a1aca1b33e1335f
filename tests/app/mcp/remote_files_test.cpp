// Commands beside an agent's terminal, placing files as a service user, the path rules, and
// upload_files, against a real sshd through the workspace.
#include "app/mcp/remote_files.h"

#include "remote_tools_fixture.h"

#include <QCryptographicHash>
#include <QProcess>

namespace vt::remote_tools_test {
namespace {

TEST(RemotePathRules, ServerPathsSegmentsAndQuoting)
{
    // A path must be absolute and free of quotes and line breaks, and ".." is refused as a whole
    // segment: "/srv/..a/b" passes because "..a" is an ordinary name. A single "." is let through.
    const std::pair<const char *, bool> remotes[] = {
        {"/srv/app/a.txt", true}, {"/", true},          {"srv/a", false},     {"", false},
        {"/srv/../etc", false},   {"/srv/..", false},   {"/srv/..a/b", true}, {"/srv/it's", false},
        {"/srv/a\nb", false},     {"/srv/a\rb", false}, {"/srv/./a", true},
    };
    for (const auto &[path, safe] : remotes)
        EXPECT_EQ(mcp::safeRemote(QString::fromUtf8(path)), safe) << path;
    // Checked apart from the table because a C string ends at its first zero character, so the
    // table could not carry one.
    EXPECT_FALSE(mcp::safeRemote(QStringLiteral("/srv/a") + QChar(0)));

    // Names beginning with ".env" are refused, which covers ".env.local" and ".envrc". The others
    // are matched whole, so ".gitignore", ".github" and ".sshx" pass in the list below.
    for (const char *segment : {".ssh", ".git", ".gnupg", ".aws", ".kube", ".docker", ".env", ".env.local", ".envrc"})
        EXPECT_TRUE(mcp::forbiddenSegment(QString::fromLatin1(segment))) << segment;
    for (const char *segment : {"ssh", ".github", "env", "a.env", ".sshx", ".gitignore"})
        EXPECT_FALSE(mcp::forbiddenSegment(QString::fromLatin1(segment))) << segment;

    // The text is wrapped in single quotes, and a quote inside it becomes '\'' : close, an escaped
    // quote, open again. In the second case the "; rm" therefore stays part of one argument and
    // does not start a command.
    EXPECT_EQ(mcp::shellQuoted(QStringLiteral("/a b")), QStringLiteral("'/a b'"));
    EXPECT_EQ(mcp::shellQuoted(QStringLiteral("x'; rm -rf /'")), QStringLiteral("'x'\\''; rm -rf /'\\'''"));
}

TEST(RemotePathRules, UploadRootsAreRealFoldersAwayFromHomeAndSecrets)
{
    // A tool set with no local file access accepts no root, not even an existing folder such as
    // /tmp.
    McpTools tools;
    EXPECT_FALSE(mcp::rootOf(tools, QStringLiteral("/tmp")));
    IoLocalFiles files;
    tools.parts.localFiles = &files;
    QTemporaryDir dir;
    // rootOf answers with the resolved path. The temporary folder may itself lie behind a link, so
    // the expected values are built from its canonical form.
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    QDir(real).mkpath(QStringLiteral("site/.ssh/keys"));
    QDir(real).mkpath(QStringLiteral(".git"));
    QFile::link(real + QStringLiteral("/site"), real + QStringLiteral("/link"));
    QFile(real + QStringLiteral("/plain")).open(QIODevice::WriteOnly);
    const QString home = files.home();
    ASSERT_FALSE(home.isEmpty());

    // The answer is the real folder and not the text given: the link comes back as its target, and
    // "site/../site/" comes back without the detour or the trailing slash.
    EXPECT_EQ(mcp::rootOf(tools, real + QStringLiteral("/site")), real + QStringLiteral("/site"));
    EXPECT_EQ(mcp::rootOf(tools, real + QStringLiteral("/link")), real + QStringLiteral("/site"));
    EXPECT_EQ(mcp::rootOf(tools, real + QStringLiteral("/site/../site/")), real + QStringLiteral("/site"));
    // Refused are a relative path, "/", the home folder and its parent, a missing path and a plain
    // file. The last three lie in or under a forbidden segment; "keys" has a harmless name, so the
    // whole path has to be looked at and not just its end.
    for (const QString &refused : QStringList{QStringLiteral("site"),
             QStringLiteral("/"), home, QFileInfo(home).path(),
                            real
                                + QStringLiteral("/missing"),
                                    real
                                        + QStringLiteral("/plain"),
                                            real
                                                + QStringLiteral("/site/.ssh"),
                                                                 real
                                                                     + QStringLiteral("/site/.ssh/keys"),
                                                                                      real + QStringLiteral("/.git")}) {
        EXPECT_FALSE(mcp::rootOf(tools, refused)) << refused.toStdString();
    }
}

TEST(RemotePathRules, SudoSignsTurnIntoSudoRequiredAndTheRestIntoWriteFailed)
{
    // The kind of failure is read from the command's output. A sign that sudo wants a password
    // gives SUDO_REQUIRED, with the path in the message, so the user can be told what is needed.
    const Json sudo = mcp::privilegeError(QStringLiteral("sudo: a password is required"), QStringLiteral("/etc/x"));
    EXPECT_EQ(sudo["structuredContent"]["code"], "SUDO_REQUIRED");
    EXPECT_EQ(sudo["structuredContent"]["error"], "/etc/x 에 sudo 비밀번호가 필요해요.");
    for (const char *output : {"sudo: a terminal is required to read the password", "no askpass program"})
        EXPECT_EQ(mcp::privilegeError(QString::fromLatin1(output), {})["structuredContent"]["code"], "SUDO_REQUIRED");
    // With no sign of sudo, the command's own words become the hint, which keeps the actual cause
    // visible.
    const Json failed = mcp::privilegeError(QStringLiteral("install: invalid user 'x'"), QStringLiteral("/etc/x"));
    EXPECT_EQ(failed["structuredContent"]["code"], "WRITE_FAILED");
    EXPECT_EQ(failed["structuredContent"]["error"], "/etc/x 를 하지 못했어요.");
    EXPECT_EQ(failed["structuredContent"]["hint"], "install: invalid user 'x'");
    // A command that printed nothing leaves no cause to pass on, so a general hint about the path
    // and permissions takes its place.
    EXPECT_EQ(mcp::privilegeError({}, QStringLiteral("/etc/x"))["structuredContent"]["hint"],
                                  "서버 경로 · 권한을 확인하세요.");
}

TEST_F(RemoteToolsTest, CommandsRunOnTheirOwnChannelAndLearnTheLoginOnce)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();

    // Both output streams end up in one text. The test looks for each word separately because the
    // order in which the two streams arrive is not fixed.
    const mcp::ExecResult mixed =
        test::await(mcp::exec(*tools, handle, QStringLiteral("echo out; echo err >&2; exit 3")));
    EXPECT_EQ(mixed.exitCode, 3);
    EXPECT_TRUE(mixed.output.contains(QStringLiteral("out")) && mixed.output.contains(QStringLiteral("err")))
                                      << mixed.output.toStdString();
    // The two leading newlines are trimmed and the rest is cut to 4000 characters. They do not
    // count towards the cut: cutting first and trimming afterwards would leave only 3998 letters.
    const mcp::ExecResult long_ =
        test::await(mcp::exec(*tools, handle, QStringLiteral("printf '\\n\\n'; head -c 5000 /dev/zero | tr '\\0' a")));
    EXPECT_EQ(long_.output, QString(4000, u'a'));
    // The command runs beside the terminal, so neither its text nor its output disturbs what the
    // agent sees on screen.
    EXPECT_FALSE(handle->screenText().contains(QStringLiteral("printf")));

    const std::optional<LoginFacts> facts = test::await(mcp::loginOf(*tools, handle));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->home, remoteHome());
    // The server runs sessions as the user the test runs as, so the login is root exactly when the
    // test is.
    EXPECT_EQ(facts->root, geteuid() == 0);
    // Kept: a changed answer on the server is not asked for again.
    tools->loginFacts[handle->sessionId()].home = QStringLiteral("/kept");
    EXPECT_EQ(test::await(mcp::loginOf(*tools, handle))->home, QStringLiteral("/kept"));
    // Drops the planted home so that it cannot leak into the calls that follow.
    tools->loginFacts.clear();

    QFile note(remoteHome() + QStringLiteral("/note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("hello\n");
    note.close();
    // The trailing newline is gone, because the file is read through a command whose output is
    // trimmed. Do not use this to compare file contents byte for byte.
    EXPECT_EQ(test::await(mcp::readAs(*tools, handle, remoteHome() + QStringLiteral("/note.txt"))),
                          QStringLiteral("hello"));
    // A missing file reads as an empty string and not as a failure.
    EXPECT_EQ(test::await(mcp::readAs(*tools, handle, remoteHome() + QStringLiteral("/none"))), QString());
    QFile longFile(remoteHome() + QStringLiteral("/long.txt"));
    ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
    longFile.write(QByteArray(5000, 'x'));
    longFile.close();
    // The file is longer than one command's output may be, so its end is lost. mayBeCut is given
    // the text alone and can say only that this may have happened; a caller must not write such a
    // text back as the whole file.
    const QString cut = test::await(mcp::readAs(*tools, handle, remoteHome() + QStringLiteral("/long.txt")));
    EXPECT_EQ(cut.size(), mcp::execOutputMax);
    EXPECT_TRUE(mcp::mayBeCut(cut));
    // The sessions' commands see this machine's user database.
    EXPECT_EQ(test::await(mcp::homeOf(*tools, handle, QStringLiteral("root"))), QStringLiteral("/root"));
    EXPECT_FALSE(test::await(mcp::homeOf(*tools, handle, QStringLiteral("nobody-here"))));
    // If this name reached the shell unquoted, the echo would print /pwned and that would pass for
    // a home folder. The answer must be no home at all.
    EXPECT_FALSE(test::await(mcp::homeOf(*tools, handle, QStringLiteral("x' ; echo /pwned #"))));

    // A session without a command channel runs nothing.
    EXPECT_FALSE(test::await(mcp::exec(*tools, nullptr, QStringLiteral("true"))).exitCode);
}

TEST_F(RemoteToolsTest, ACommandThatNeverEndsIsKilledAfterThirtySecondsOfTheClock)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();
    // Shared with the continuation, which may still run after the test has left early on a failed
    // ASSERT; a plain local would be gone by then.
    auto result = std::make_shared<std::optional<mcp::ExecResult>>();
    // The odd duration makes the command line easy to recognise, so the pgrep below finds this
    // sleep and not some other one.
    QCoro::Task<mcp::ExecResult> running = mcp::exec(*tools, handle, QStringLiteral("echo started; sleep 4041"));
    QCoro::Task<> watched = std::move(running).then([result](mcp::ExecResult r) { *result = std::move(r); });
    // The server is on this machine, so its processes can be seen from here. pgrep ends with 0
    // when something matches.
    const auto sleeping = [] {
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("sleep 4041")});
        pgrep.waitForFinished();
        return pgrep.exitCode() == 0;
    };
    // The clock must not move before the command is really running, or the advance could fall
    // before the time limit was set.
    ASSERT_TRUE(test::spinUntil(sleeping));
    // At 29 seconds of the test clock nothing may have ended. The 300 ms are real time, to give a
    // kill that came too early the chance to show itself.
    clock.advance(29s);
    EXPECT_FALSE(test::spinUntil([&] { return result->has_value(); }, 300ms));
    clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return result->has_value(); }));
    // A killed command has no exit code, which sets it apart from one that failed, but what it
    // printed before the kill is kept.
    EXPECT_FALSE((*result)->exitCode);
    EXPECT_EQ((*result)->output, QStringLiteral("started"));
    // Ending the wait is not enough: the process itself must be gone from the server, or each
    // timeout would leave one behind.
    EXPECT_TRUE(test::spinUntil([&] { return !sleeping(); }));
}

TEST_F(RemoteToolsTest, PlacingNeedsSudoForANormalLoginAndLeavesNoTemporaryFile)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();
    // A normal login: as the test runs as root, the facts say otherwise, which sends every
    // placement through sudo -n; where sudo is installed that would simply work as root.
    const bool hasSudo = !onServer(handle, QStringLiteral("command -v sudo")).isEmpty();
    if (geteuid() == 0 && hasSudo)
        GTEST_SKIP() << "sudo as root would not ask for a password";
    // Planting the facts under the session's id works because loginOf takes kept facts without
    // asking the server again.
    tools->loginFacts[handle->sessionId()] = LoginFacts{remoteHome(), false};
    // The folder "placed" does not exist yet, so the final check on this path also shows that
    // nothing arrived there.
    const QString target = remoteHome() + QStringLiteral("/placed/secrets.yaml");
    const Json file =
        *test::await(mcp::place(*tools, handle, target, "k: v\n", QStringLiteral("svc"), 0600, QStringLiteral("svc")));
    // The code is the same whether sudo asks for a password or is not installed: a test run as
    // root gets here only where sudo is missing, and there the shell's complaint about sudo counts
    // as the sign.
    EXPECT_EQ(file["structuredContent"]["code"], "SUDO_REQUIRED") << file;
    EXPECT_EQ(toQString(file["structuredContent"]["error"]), target + QStringLiteral(" 에 sudo 비밀번호가 필요해요."));
    EXPECT_TRUE(
        QDir(remoteHome()).entryList({QStringLiteral(".velmar-tmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // Folders take the same way through sudo as files, so they must fail with the same code.
    const Json dir =
        *test::await(mcp::placeDir(*tools, handle, remoteHome() + QStringLiteral("/d"), QStringLiteral("svc")));
    EXPECT_EQ(dir["structuredContent"]["code"], "SUDO_REQUIRED");
    // execAs hands back the plain result and not a tool error, so the refusal shows as a non-zero
    // exit code with sudo's name in the output.
    const mcp::ExecResult viaSudo =
        test::await(mcp::execAs(*tools, handle, QStringLiteral("svc"), QStringLiteral("/"), QStringLiteral("id -un")));
    EXPECT_NE(viaSudo.exitCode, 0);
    EXPECT_TRUE(viaSudo.output.contains(QStringLiteral("sudo"))) << viaSudo.output.toStdString();

    // Without login facts nothing is written.
    const Json unready =
        *test::await(mcp::place(*tools, nullptr, target, "x", QStringLiteral("svc"), 0600, QStringLiteral("svc")));
    // With a null session there are no login facts, so it is unknown whether sudo is needed;
    // placing stops with SERVER_UNREADY instead of guessing.
    EXPECT_EQ(unready["structuredContent"]["code"], "SERVER_UNREADY");
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(RemoteToolsTest, ARootLoginInstallsWithTheOwnerAndModeAndNoSudo)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();
    const std::optional<LoginFacts> facts = test::await(mcp::loginOf(*tools, handle));
    ASSERT_TRUE(facts);
    // The facts come from the server here and are not planted, so a normal login cannot take part
    // in this test.
    if (!facts->root)
        GTEST_SKIP() << "the fixture's sessions run as root only when the test does";
    // A system account of this machine's user database, which the sessions' commands read.
    const QString owner = QStringLiteral("daemon");
    const QString target = remoteHome() + QStringLiteral("/etc-like/app.conf");
    // The parent folder is made beforehand, so this checks the installing of the file and not the
    // making of folders.
    QDir().mkpath(QFileInfo(target).path());
    // place answers with an error or with nothing, so an empty answer is the success.
    EXPECT_FALSE(test::await(mcp::place(*tools, handle, target, "k: v\n", owner, 0640, owner)));
    // Owner, group and mode are read back from the server in one line; the octal 0640 prints as
    // 640.
    EXPECT_EQ(onServer(handle, QStringLiteral("stat -c '%U %G %a' ") + mcp::shellQuoted(target)),
                       QStringLiteral("daemon daemon 640"));
    EXPECT_EQ(onServer(handle, QStringLiteral("cat ") + mcp::shellQuoted(target)), QStringLiteral("k: v"));
    EXPECT_TRUE(
        QDir(remoteHome()).entryList({QStringLiteral(".velmar-tmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    const QString folder = remoteHome() + QStringLiteral("/svc-dir");
    // No mode is passed for a folder: placeDir itself chooses 700, which lets in the owner alone.
    EXPECT_FALSE(test::await(mcp::placeDir(*tools, handle, folder, owner)));
    EXPECT_EQ(onServer(handle, QStringLiteral("stat -c '%U %a' ") + mcp::shellQuoted(folder)),
                       QStringLiteral("daemon 700"));
    // An unknown owner fails without a sudo sign, names the path and leaves the file as it was.
    const Json unknown = *test::await(
        mcp::place(*tools, handle, target, "x", QStringLiteral("no-such-user"), 0600, QStringLiteral("no-such-user")));
    EXPECT_EQ(unknown["structuredContent"]["code"], "WRITE_FAILED");
    EXPECT_TRUE(toQString(unknown["structuredContent"]["hint"]).contains(QStringLiteral("no-such-user")));
    // The old content must still be there, so a failed placement neither empties nor half-writes
    // an existing file.
    EXPECT_EQ(onServer(handle, QStringLiteral("cat ") + mcp::shellQuoted(target)), QStringLiteral("k: v"));
    EXPECT_TRUE(
        QDir(remoteHome()).entryList({QStringLiteral(".velmar-tmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // Commands as the service user go through runuser with its home, where the server has it.
    if (!onServer(handle, QStringLiteral("command -v runuser")).isEmpty()) {
        // The single quotes keep the outer shell from expanding $HOME, so the value printed is the
        // one the inner sh was started with. It is the folder passed to execAs and not the
        // account's own home.
        const mcp::ExecResult asDaemon = test::await(
            mcp::execAs(*tools, handle, owner, QStringLiteral("/srv/x"), QStringLiteral("sh -c 'id -un; echo $HOME'")));
        EXPECT_EQ(asDaemon.output, QStringLiteral("daemon\n/srv/x"));
    }
}

// Arguments for the fixture's host h1. Tests that need another host or an extract_to change the
// returned object.
Json uploadArgs(const QString &root, Json files)
{
    return Json{{"host_id", "h1"}, {"local_root", toStd(root)}, {"files", std::move(files)}};
}

// Without a mode the key is left out altogether rather than set to null, so such rows show what
// upload_files does by default.
Json fileRow(const QString &local, const QString &remote, std::optional<const char *> mode = std::nullopt)
{
    Json row{{"local", toStd(local)}, {"remote", toStd(remote)}};
    if (mode)
        row["mode"] = *mode;
    return row;
}

TEST_F(RemoteToolsTest, UploadsSendEachFileWithItsModeAndLogTheirDigests)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();
    writeLocal(QStringLiteral("a.txt"), "alpha\n");
    writeLocal(QStringLiteral("sub/b.bin"), QByteArray(3000, 'b'));
    // writeLocal returns the file's path, and the third row uses it in place of a name relative to
    // the root: an absolute path is accepted as long as it lies inside the root.
    const QString c = writeLocal(QStringLiteral("c.sh"), "#!/bin/sh\n");
    const QString dest = remoteHome() + QStringLiteral("/site");
    // Modes are octal text of three or four digits, so "644" and "0644" mean the same. Neither
    // "site" nor "site/deep" exists on the server yet; the upload has to make them.
    const Json files =
        Json::array({fileRow(QStringLiteral("a.txt"), dest + QStringLiteral("/a.txt"), "644"),
                             fileRow(QStringLiteral("sub/b.bin"), dest + QStringLiteral("/deep/b.bin"), "0644"),
                                     fileRow(c, dest + QStringLiteral("/c.sh"), "0750")});
    const Json result = call("upload_files", uploadArgs(local.path(), files));
    ASSERT_FALSE(result.contains("isError")) << result;
    const Json body = payload(result);
    const Json &rows = body["uploaded"];
    ASSERT_EQ(rows.size(), 3u);
    // The bytes are counted over all files: 6 for "alpha" with its newline, 3000, and 10 for the
    // script line, 3016 together.
    EXPECT_EQ(payload(result)["total_bytes"], 6 + 3000 + 10);
    QStringList lines{QStringLiteral("upload_files ") + root()};
    // The answer lists the files in the order they were given. Each digest is compared with
    // sha256sum run on the server, so it describes what arrived there; the log keeps only its
    // first 12 characters.
    for (std::size_t i = 0; i < 3; ++i) {
        const QString remote = toQString(rows[i]["remote"]);
        EXPECT_EQ(remote, toQString(files[i]["remote"]));
        const QString onDisk = onServer(handle, QStringLiteral("sha256sum ") + mcp::shellQuoted(remote));
        EXPECT_EQ(onDisk.section(u' ', 0, 0), toQString(rows[i]["sha256"]));
        lines << remote + QStringLiteral(" · ") + toQString(rows[i]["sha256"]).left(12);
    }
    EXPECT_EQ(rows[1]["bytes"], 3000);
    EXPECT_EQ(onServer(
        handle, QStringLiteral("stat -c %a ")
                    + mcp::shellQuoted(
                        dest + QStringLiteral("/a.txt"))
                        + QStringLiteral(" ")
                                         + mcp::shellQuoted(
                                             dest + QStringLiteral("/deep/b.bin"))
                                             + QStringLiteral(" ") + mcp::shellQuoted(dest + QStringLiteral("/c.sh"))),
                                             QStringLiteral("644\n644\n750"));
    const std::vector<WorkLogEvent> events = logged(WorkLogType::upload, 1);
    ASSERT_EQ(events.size(), 1u);
    // One call makes one log entry, whatever the number of files: a first line with the root, then
    // a line for each file sent.
    EXPECT_EQ(events[0].command, lines.join(u'\n'));
    // 3016 bytes are shown as 3KB, and the 6 bytes of the stopped upload below as 1KB, so a tiny
    // upload does not look like nothing.
    EXPECT_EQ(events[0].summary, QStringLiteral("3/3개 · 3KB"));
    EXPECT_EQ(events[0].hostId, QStringLiteral("h1"));
    EXPECT_EQ(events[0].sessionId, handle->recordId());

    // A write that fails stops the sending; what went stays and is logged with the failure.
    const Json stopped =
        call("upload_files",
             uploadArgs(
                 local.path(),
                 Json::array({fileRow(QStringLiteral("a.txt"), dest + QStringLiteral("/again.txt")),
                                      fileRow(QStringLiteral("a.txt"), dest + QStringLiteral("/deep")),
                                              fileRow(QStringLiteral("a.txt"), dest + QStringLiteral("/never.txt"))})));
    EXPECT_EQ(code(stopped), QStringLiteral("UPLOAD_FAILED"));
    // The count in the message is of files that arrived, one of three, followed by the local name
    // of the one that failed.
    EXPECT_EQ(error(stopped), QStringLiteral("올리다 멈췄어요(1/3) — a.txt: RemoteFileError"));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/again.txt")));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/never.txt")));
    const std::vector<WorkLogEvent> after = logged(WorkLogType::upload, 2);
    ASSERT_EQ(after.size(), 2u);
    // The two entries may come in either order, so the newer one is picked by its summary and not
    // by its position.
    const WorkLogEvent &last = after[0].summary == QStringLiteral("1/3개 · 1KB") ? after[0] : after[1];
    EXPECT_EQ(last.summary, QStringLiteral("1/3개 · 1KB"));
    EXPECT_TRUE(last.command->endsWith(QStringLiteral("\n실패: a.txt: RemoteFileError")))
                << last.command->toStdString();
}

TEST_F(RemoteToolsTest, UploadArgumentsAndFilesAreCheckedBeforeAnythingIsSent)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();
    writeLocal(QStringLiteral("ok.txt"), "ok");
    writeLocal(QStringLiteral(".git/config"), "x");
    writeLocal(QStringLiteral("conf/.env.local"), "x");
    QTemporaryDir outside;
    // The secret lies in a second temporary folder. It is reached once by its absolute path and
    // once through link.txt, a link inside the root, so a check of the name alone would let the
    // link through.
    const QString secret = QFileInfo(outside.path()).canonicalFilePath() + QStringLiteral("/secret.txt");
    QFile(secret).open(QIODevice::WriteOnly);
    QFile::link(secret, local.filePath(QStringLiteral("link.txt")));
    QFile big(local.filePath(QStringLiteral("big.bin")));
    // Two bytes under the limit of 52,428,800, which is 50 × 1024 × 1024. With one "ok.txt" of two
    // bytes the total is exactly the limit, and with two of them it is two bytes over.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(52'428'800 - 2));
    big.close();
    const QString to = remoteHome() + QStringLiteral("/up/x");
    const QString home = localFiles.home();

    // One more than the 200 allowed. The rows are good ones and all alike, so only their number
    // can be the reason for the refusal.
    Json many = Json::array();
    for (int i = 0; i < 201; ++i)
        many.push_back(fileRow(QStringLiteral("ok.txt"), to));
    const Json two = Json::array({fileRow(QStringLiteral("ok.txt"), to + QStringLiteral(".tgz")),
                                          fileRow(QStringLiteral("ok.txt"), to + QStringLiteral(".tar.gz"))});
    struct Case {
        const char *name;
        Json arguments;
        QString code;
        QString error;
    };
    // The parameter hides the fixture's folder of the same name, hence this->local for the root.
    const auto row = [&](const char *local, const QString &remote, std::optional<const char *> mode = std::nullopt) {
        return uploadArgs(this->local.path(), Json::array({fileRow(QString::fromUtf8(local), remote, mode)}));
    };
    const auto invalid = [](const QString &text) -> QString { return QStringLiteral("입력이 맞지 않아요: ") + text; };
    const QString rootText =
        invalid(QStringLiteral("local_root(이 기기에 있는 폴더의 절대 경로 · 홈 · / · .ssh 같은 곳은 안 됨)"));
    const QString extractText = invalid(QStringLiteral("extract_to(서버 절대 경로 · 올린 것이 .tgz 하나일 때만)"));
    // The three extract cases each break one rule: two archives instead of one, a .zip instead of
    // a .tgz, and a target path that is not absolute.
    Json withExtract = uploadArgs(local.path(), two);
    withExtract["extract_to"] = toStd(remoteHome());
    Json notArchive = row("ok.txt", to + QStringLiteral(".zip"));
    notArchive["extract_to"] = toStd(remoteHome());
    Json relativeExtract = row("ok.txt", to + QStringLiteral(".tgz"));
    relativeExtract["extract_to"] = "srv";
    Json tooBig =
        uploadArgs(local.path(),
                   Json::array({fileRow(QStringLiteral("big.bin"), to),
                                        fileRow(QStringLiteral("ok.txt"), to), fileRow(QStringLiteral("ok.txt"), to)}));
    // In the root cases the file "a" does not exist either, and the expected message is about the
    // root, so the root is judged before the files. "0689" has digits that are not octal, and
    // "06440" has one digit too many.
    const Case cases[] = {
        {"home root", uploadArgs(home, Json::array({fileRow(QStringLiteral("a"), to)})), "INVALID_INPUT", rootText},
         {"slash root",
          uploadArgs(QStringLiteral("/"), Json::array({fileRow(QStringLiteral("a"), to)})), "INVALID_INPUT", rootText},
          {"no files", uploadArgs(local.path(), Json::array()), "INVALID_INPUT", invalid(QStringLiteral("files"))},
           {"201 files", uploadArgs(local.path(), many), "INVALID_INPUT",
            invalid(QStringLiteral("files 는 200개까지"))},
            {"extract of two", withExtract, "INVALID_INPUT", extractText},
            {"extract of a zip", notArchive, "INVALID_INPUT", extractText},
            {"relative extract", relativeExtract, "INVALID_INPUT", extractText},
            {"not an object", uploadArgs(local.path(), Json::array({"ok.txt"})), "INVALID_INPUT",
             invalid(QStringLiteral("files[{local, remote}]"))},
             {"mode 0689", row("ok.txt", to, "0689"), "INVALID_INPUT",
              invalid(QStringLiteral("mode(ok.txt — 8진 글 예: \"0644\")"))},
              {"mode 06440", row("ok.txt", to, "06440"), "INVALID_INPUT",
               invalid(QStringLiteral("mode(ok.txt — 8진 글 예: \"0644\")"))},
               {"quote", row("ok.txt", to + QStringLiteral("'x")), "INVALID_INPUT",
                             invalid(QStringLiteral("remote(%1'x — 절대 경로 · .. · 따옴표 · 줄바꿈 없이)").arg(to))},
                {"dot dot",
                 row("ok.txt", QStringLiteral("/srv/../etc/x")), "INVALID_INPUT",
                     invalid(QStringLiteral("remote(/srv/../etc/x — 절대 경로 · .. · 따옴표 · 줄바꿈 없이)"))},
                 {"missing", row("nope.txt", to), "FILE_NOT_FOUND",
                  QStringLiteral("nope.txt 이(가) 없거나 보통 파일이 아니에요.")},
                  {"climbing", row("../outside.txt", to), "FILE_NOT_FOUND",
                   QStringLiteral("../outside.txt 이(가) 없거나 보통 파일이 아니에요.")},
                   {"absolute outside", row(secret.toUtf8().constData(), to), "OUTSIDE_ROOT",
                    secret + QStringLiteral(" 은(는) 올릴 폴더 밖이에요(링크 포함).")},
                    {"link outside", row("link.txt", to), "OUTSIDE_ROOT",
                     QStringLiteral("link.txt 은(는) 올릴 폴더 밖이에요(링크 포함).")},
                     {"git", row(".git/config", to), "FORBIDDEN_FILE",
                      QStringLiteral(".git/config 은(는) 올리지 않는 파일이에요(.ssh · .git · .env*).")},
                      {"env", row("conf/.env.local", to), "FORBIDDEN_FILE",
                       QStringLiteral("conf/.env.local 은(는) 올리지 않는 파일이에요(.ssh · .git · .env*).")},
                       {"too large", tooBig, "TOO_LARGE", QStringLiteral("한 번에 50MB 까지예요.")},
                      };
    // All cases run against the same open session, so a refusal cannot be blamed on a missing one.
    // The exact text is compared because it has to name the file or argument at fault.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json result = call("upload_files", c.arguments);
        EXPECT_EQ(code(result), c.code) << result;
        EXPECT_EQ(error(result), c.error);
    }
    // A climb that lands on a real file outside the root is outside, not missing.
    QFile(local.path() + QStringLiteral("/../climb-target.txt")).open(QIODevice::WriteOnly);
    const Json climbed = call("upload_files", row("../climb-target.txt", to));
    EXPECT_EQ(code(climbed), QStringLiteral("OUTSIDE_ROOT"));
    // This file lies beside the temporary folder and not in it, so it is not cleaned up with the
    // folder and has to be removed by hand.
    QFile::remove(local.path() + QStringLiteral("/../climb-target.txt"));

    // After all the refusals the server has not even the target's parent folder and the log has no
    // upload: a call is checked in full before its first byte is sent.
    EXPECT_FALSE(QFileInfo::exists(remoteHome() + QStringLiteral("/up")));
    EXPECT_TRUE(logged(WorkLogType::upload).empty());

    // Exactly the limit goes.
    const Json atLimit =
        call("upload_files", uploadArgs(local.path(), Json::array({fileRow(QStringLiteral("big.bin"), to),
                                                                           fileRow(QStringLiteral("ok.txt"), to)})));
    EXPECT_EQ(payload(atLimit)["total_bytes"], 52'428'800) << atLimit;
    // Both rows name the same target. They are sent in order, so the two bytes of the second file
    // replace the large first one.
    EXPECT_EQ(QFileInfo(to).size(), 2);

    // No own session on another host.
    Json elsewhere = row("ok.txt", to);
    elsewhere["host_id"] = "h2";
    EXPECT_EQ(code(call("upload_files", elsewhere)), QStringLiteral("SESSION_REQUIRED"));
}

TEST_F(RemoteToolsTest, AnArchiveIsUnpackedAndRemovedAndTheUnpackingLogged)
{
    saveHost();
    const mcp::SessionHandle handle = openSession();
    writeLocal(QStringLiteral("pkg/app/index.html"), "<h1>hi</h1>\n");
    QProcess tar;
    // tar runs inside "pkg", so the archive holds "app/index.html" without that outer folder, and
    // the unpacked file is expected directly under the target.
    tar.setWorkingDirectory(local.filePath(QStringLiteral("pkg")));
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), local.filePath(QStringLiteral("site.tar.gz")),
                                                                             QStringLiteral("app")});
    ASSERT_TRUE(tar.waitForFinished() && tar.exitCode() == 0);
    const QString archive = remoteHome() + QStringLiteral("/drop/site.tar.gz");
    const QString target = remoteHome() + QStringLiteral("/www");
    Json arguments = uploadArgs(local.path(), Json::array({fileRow(QStringLiteral("site.tar.gz"), archive)}));
    // The name ends in .tar.gz, which counts as an archive just as .tgz does. The folder "www"
    // does not exist yet and is made for the unpacking.
    arguments["extract_to"] = toStd(target);
    const Json result = call("upload_files", arguments);
    ASSERT_FALSE(result.contains("isError")) << result;
    EXPECT_EQ(payload(result)["extracted_to"], toStd(target));
    EXPECT_EQ(onServer(handle, QStringLiteral("cat ") + mcp::shellQuoted(target + QStringLiteral("/app/index.html"))),
                       QStringLiteral("<h1>hi</h1>"));
    // The archive was only the means of transport, so it is removed once the unpacking has
    // succeeded.
    EXPECT_FALSE(QFileInfo::exists(archive));
    const std::vector<WorkLogEvent> events = logged(WorkLogType::upload, 2);
    ASSERT_EQ(events.size(), 2u);
    // Sending and unpacking are logged as two entries of the same type. Their order is not relied
    // on, so the lists are searched instead of indexed.
    QStringList summaries{*events[0].summary, *events[1].summary};
    EXPECT_TRUE(summaries.contains(QStringLiteral("풀기 끝")));
    QStringList commands{*events[0].command, *events[1].command};
    EXPECT_TRUE(commands.contains(QStringLiteral("extract %1 → %2").arg(archive, target)));

    // Not an archive after all: the upload stays, the unpacking fails with its exit code.
    writeLocal(QStringLiteral("fake.tgz"), "not gzip");
    Json broken = uploadArgs(local.path(), Json::array({fileRow(QStringLiteral("fake.tgz"), archive)}));
    broken["extract_to"] = toStd(target);
    const Json failed = call("upload_files", broken);
    EXPECT_EQ(code(failed), QStringLiteral("EXTRACT_FAILED"));
    // Only the start of the message is compared, because the exit code that follows comes from the
    // server's own tools and may differ between systems.
    EXPECT_TRUE(error(failed).startsWith(QStringLiteral("올렸지만 풀지 못했어요(종료 코드 "))) << failed;
    EXPECT_TRUE(QFileInfo::exists(archive));
}

TEST_F(RemoteToolsTest, OffDevelopmentHostsTheRootMustBeInAnActiveRequest)
{
    saveHost(ServerGrade::staging);
    // This request covers h1 but names no upload folder. It is approved, so the refusal below
    // comes from the missing folder and not from a missing approval.
    const WorkRequest &plain =
        board->submit(kAi, QStringLiteral("Claude"), {QStringLiteral("h1")}, 30, QStringLiteral("fix"));
    board->approve(plain.id);
    const mcp::SessionHandle handle = openSession();
    writeLocal(QStringLiteral("ok.txt"), "ok");
    // The same arguments are used for both calls, so the difference in outcome can come only from
    // the second request.
    const Json arguments = uploadArgs(
        local.path(), Json::array({fileRow(QStringLiteral("ok.txt"), remoteHome() + QStringLiteral("/ok.txt"))}));
    const Json refused = call("upload_files", arguments);
    EXPECT_EQ(code(refused), QStringLiteral("LOCAL_ROOT_NOT_APPROVED"));
    EXPECT_EQ(error(refused), QStringLiteral("진행 중인 작업 신청에 이 올릴 폴더(%1)가 없어요.").arg(root()));

    // The last argument is the upload folder. Approval of the host alone does not cover uploads;
    // the folder has to be part of an active request as well.
    const WorkRequest &withRoot = board->submit(
        kAi, QStringLiteral("Claude"), {QStringLiteral("h1")}, 30, QStringLiteral("upload"), {}, {}, root());
    board->approve(withRoot.id);
    const Json accepted = call("upload_files", arguments);
    EXPECT_FALSE(accepted.contains("isError")) << accepted;
    // Read back from the server, to show that the accepted call really sent the file.
    EXPECT_EQ(onServer(handle, QStringLiteral("cat ") + mcp::shellQuoted(remoteHome() + QStringLiteral("/ok.txt"))),
                       QStringLiteral("ok"));
}

} // namespace
} // namespace vt::remote_tools_test
