/*
 * Checks how a process is traced and described: the walk from a process past its shells, the match
 * against a pinned helper, the digest cache, the description read from /proc, and ownership by a
 * Debian package. The walk runs on a made-up process table, and the helper, digest and package
 * cases run on files in temporary folders. Two cases start real processes, and the Python one
 * carries the resulting description on into the pairing dialog. That case needs dpkg-query and a
 * /usr/bin/python3 that a package owns; the package case is skipped unless the tests run as root.
 */
#include "runner/peer_identity.h"

#include "domain/ports/mcp_transport.h"
#include "features/ai/pairing_dialog.h"
#include "l10n/app_localizations_ko.h"
#include "support/async.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_note.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace vt {
namespace peer_identity_test {

// One row of the made-up process table; the process id is the key of the map that holds it.
struct FakeProcess {
    QString path;
    qint32 parent;
};

// A process table the test writes: id → executable and parent.
ProcessLookup lookupOf(std::map<qint32, FakeProcess> table)
{
    // Both lambdas hold the same table through the shared_ptr, so it lives on after this function
    // returns for as long as one of them exists. An id without a row gives nullopt, which plays a
    // process that cannot be read.
    auto shared = std::make_shared<std::map<qint32, FakeProcess>>(std::move(table));
    return ProcessLookup{[shared](qint32 pid) -> std::optional<QString> {
                             const auto it = shared->find(pid);
                             return it == shared->end() ? std::nullopt : std::optional<QString>(it->second.path);
                         },
                         [shared](qint32 pid) -> std::optional<qint32> {
                             const auto it = shared->find(pid);
                             return it == shared->end() ? std::nullopt : std::optional<qint32>(it->second.parent);
                         }};
}

// With three shells the walk goes 40, 30, 20, 10 and ends on the client after three steps. With a
// fourth shell on top it goes 50, 40, 30, 20, has used its three steps and ends on 20, although
// that is still a shell.
TEST(PeerIdentity, WalksPastAtMostThreeShells)
{
    const QString client = QStringLiteral("/opt/ai/client");
    const QString zsh = QStringLiteral("/bin/zsh");
    const QString dash = QStringLiteral("/usr/bin/dash"); // what "/bin/sh" resolves to here
    // A parent of 1 is not stepped to, so a shell started by init is the answer itself. A parent
    // that has no row is still stepped to: from 20 the walk moves to 10 and ends there, because
    // the table cannot tell what 10 runs or who started it.
    struct Case {
        const char *name;
        std::map<qint32, FakeProcess> table;
        qint32 from;
        qint32 expected;
    } cases[] = {
        {"not a shell", {{10, {client, 5}}}, 10, 10},
        {"one shell", {{20, {zsh, 10}}, {10, {client, 5}}}, 20, 10},
        {"resolved sh", {{20, {dash, 10}}, {10, {client, 5}}}, 20, 10},
        {"three shells", {{40, {zsh, 30}}, {30, {zsh, 20}}, {20, {zsh, 10}}, {10, {client, 5}}}, 40, 10},
        {"four shells stop on the fourth",
         {{50, {zsh, 40}}, {40, {zsh, 30}}, {30, {zsh, 20}}, {20, {zsh, 10}}, {10, {client, 5}}},
         50,
         20},
        {"a shell under init is reported itself", {{20, {zsh, 1}}}, 20, 20},
        {"an unreadable parent stops the walk", {{20, {zsh, 10}}}, 20, 10},
        {"an unreadable process is itself", {}, 20, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeerIdentity identity(HelperPin{}, lookupOf(c.table));
        EXPECT_EQ(identity.walkPastShells(c.from), c.expected);
    }
}

TEST(PeerIdentity, TheHelperPathDecidesWithLinksResolvedAndAValidSignature)
{
    QTemporaryDir dir;
    const QString helper = dir.path() + QStringLiteral("/velmar-term-mcp");
    QFile f(helper);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("helper");
    f.close();
    const QString link = dir.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(helper, link));
    // The digest is taken over the same six bytes that were written to the file, so the helper on
    // disk matches its pin.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("helper", QCryptographicHash::Sha256).toHex());
    // canonicalFilePath also resolves links in the temporary folder's own path. It returns an
    // empty string for a file that does not exist, so the helper has to be written before the pin
    // is built.
    PeerIdentity identity(HelperPin{QFileInfo(helper).canonicalFilePath(), digest}, lookupOf({}));

    // The path given here is the link, so the peer is accepted only if links are resolved before
    // the paths are compared.
    const QVariantMap ok{{QStringLiteral("path"), link}, {QStringLiteral("valid"), true}};
    EXPECT_TRUE(identity.isOurHelper(ok));
    // Each refusal below changes one entry of the accepted map, which shows that this entry alone
    // is enough to refuse.
    QVariantMap other = ok;
    other[QStringLiteral("path")] = QString(dir.path() + QStringLiteral("/elsewhere"));
    EXPECT_FALSE(identity.isOurHelper(other));
    QVariantMap invalid = ok;
    invalid[QStringLiteral("valid")] = false;
    EXPECT_FALSE(identity.isOurHelper(invalid));
    EXPECT_FALSE(identity.isOurHelper({{QStringLiteral("valid"), true}}));

    // The pinned file is signed and valid through its link; any other file is unsigned alone.
    EXPECT_EQ(identity.signInfo(link),
              (QVariantMap{{QStringLiteral("signed"), true}, {QStringLiteral("valid"), true}}));
    // The copy has the same bytes, and so the same digest, as the pinned helper. That it counts as
    // unsigned shows that a matching digest at another path is not enough. Its map has no "valid"
    // entry at all, rather than a false one.
    const QString copy = dir.path() + QStringLiteral("/copy");
    ASSERT_TRUE(QFile::copy(helper, copy));
    EXPECT_EQ(identity.signInfo(copy), (QVariantMap{{QStringLiteral("signed"), false}}));

    // An unreadable peer id is "pid" 0 alone and refused.
    const QVariantMap peer = identity.peerMap(0);
    EXPECT_EQ(peer.value(QStringLiteral("helper")).toMap(), (QVariantMap{{QStringLiteral("pid"), 0}}));
    EXPECT_EQ(peer.value(QStringLiteral("helperOk")), QVariant(false));
    // toMap() gives an empty map for a missing entry as well as for an empty one, so either form
    // of "no parent" passes.
    EXPECT_EQ(peer.value(QStringLiteral("parent")).toMap(), QVariantMap());
}

// The digests alone cannot tell a cached answer from a fresh one, since both are equal.
// hashReads() makes the difference visible by counting the reads.
TEST(PeerIdentity, DigestsAreCachedByModificationTimeAndSizeAndAFailedReadKeepsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/exe");
    // The file is flushed and closed when f leaves the scope, before a digest is asked for. A
    // failing ASSERT_TRUE in here returns from the lambda, not from the test.
    const auto writeFile = [&](const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const auto sha = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    PeerIdentity identity(HelperPin{}, lookupOf({}));
    // More than one read piece.
    const QByteArray big(3 * 1024 * 1024 + 7, 'z');
    // The size is 3,145,735 bytes, seven past a whole number of MiB, so a reader that works in
    // blocks of 1 MiB must handle a short last piece.
    writeFile(big);
    EXPECT_EQ(identity.sha256(path), sha(big));
    EXPECT_EQ(identity.sha256(path), sha(big));
    EXPECT_EQ(identity.hashReads(), 1);
    // The new content has 7 bytes instead of 3,145,735, so the size gives the change away even if
    // both writes carry the same modification time.
    writeFile("changed");
    EXPECT_EQ(identity.sha256(path), sha("changed"));
    EXPECT_EQ(identity.hashReads(), 2);

    // A folder opens but cannot be read: no digest, and nothing cached to answer later.
    EXPECT_EQ(identity.sha256(dir.path()), std::nullopt);
    EXPECT_EQ(identity.sha256(dir.path()), std::nullopt);
    // Both failed reads of the folder count, which takes the total from 2 to 4. Had the first
    // failure been cached, the second call would have left it at 3.
    EXPECT_EQ(identity.hashReads(), 4);
    EXPECT_EQ(identity.sha256(dir.path() + QStringLiteral("/missing")), std::nullopt);
}

TEST(PeerIdentity, ARunningProcessIsDescribedFromProcWithBadBytesReplaced)
{
    QTemporaryDir dir;
    // A file whose name is not UTF-8, started through a link with a plain name.
    const QByteArray name = QFile::encodeName(dir.path())
                            + "/sl\xff"
                              "eep";
    // The program is copied under the odd name rather than linked to, because /proc reports the
    // file behind a link and would name /bin/sleep itself.
    QFile sleep(QStringLiteral("/bin/sleep"));
    ASSERT_TRUE(sleep.open(QIODevice::ReadOnly));
    const QByteArray program = sleep.readAll();
    // The POSIX call takes the name as raw bytes, whereas a QString cannot hold the byte 0xFF and
    // give it back unchanged. Mode 0755 supplies the execute bit needed to start the file.
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0755);
    ASSERT_GE(fd, 0);
    // The descriptor has to be closed before the start below, because Linux refuses to execute a
    // file that is open for writing.
    ASSERT_EQ(::write(fd, program.constData(), size_t(program.size())), ssize_t(program.size()));
    ::close(fd);
    const QString link = dir.path() + QStringLiteral("/plain");
    ASSERT_EQ(::symlink(name.constData(), QFile::encodeName(link).constData()), 0);
    QProcess p;
    p.start(link, {QStringLiteral("30")});
    ASSERT_TRUE(p.waitForStarted());
    PeerIdentity identity(HelperPin{});
    const QVariantMap info = identity.processInfo(qint32(p.processId()));
    // The byte 0xFF comes back as U+FFFD, the replacement character. The link's plain name does
    // not appear, since /proc names the file that was executed.
    EXPECT_EQ(info.value(QStringLiteral("path")).toString(), dir.path() + QStringLiteral("/sl\uFFFDeep"));
    EXPECT_EQ(info.value(QStringLiteral("signed")), QVariant(false));
    EXPECT_FALSE(info.contains(QStringLiteral("valid")));
    // The reported name is not the file's, so it has no digest.
    EXPECT_FALSE(info.contains(QStringLiteral("sha256")));
    // This test process started the child, so the parent read from the real process table can be
    // compared with a known id.
    EXPECT_EQ(ProcessLookup::proc().parent(qint32(p.processId())), qint32(QCoreApplication::applicationPid()));
    p.kill();
    p.waitForFinished();
    ::unlink(name.constData()); // the temporary folder cannot remove a name that is not UTF-8
}

// dpkg's own answer for the package that owns `path`: "package[:arch]: path".
QString dpkgOwner(const QString &path)
{
    QProcess query;
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path});
    // waitForFinished() also returns false when the program could not be started, so a system
    // without dpkg-query gives the same empty string as a path that no package owns.
    if (!query.waitForFinished(30000) || query.exitCode() != 0)
        return QString();
    const QString line = QString::fromUtf8(query.readAllStandardOutput()).split(u'\n').first();
    // Cuts at the first colon and then at the first comma: "tools:amd64: /usr/bin/tool" gives
    // "tools", and "tools, extra: /usr/share/x" gives "tools" as well.
    return line.section(u':', 0, 0).section(u',', 0, 0).trimmed();
}

// An owner is expected only when the package lists the tool, the recorded MD5 matches its bytes,
// it is executable, and neither the group nor others may write to it. Each failing case breaks one
// of these conditions and keeps the rest.
TEST(PeerIdentity, AFileAnInstalledDebianPackageOwnsUnalteredIsSignedWithThePackageAsTeam)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the package files made here are root's only when the tests run as root";
    QTemporaryDir dir;
    const QString info = dir.filePath(QStringLiteral("info"));
    ASSERT_TRUE(QDir().mkpath(info));
    // Built from the canonical folder, so the path written into the lists contains no link even if
    // the temporary folder is reached through one.
    const QString tool = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/tool");
    const QByteArray bytes = "#!/bin/sh\necho tool\n";
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    struct Case {
        const char *name;
        const char *listName; // the package's files in the info folder
        bool listed;
        QByteArray recorded;  // "" for no md5sums file
        mode_t mode;
        // The package name without its architecture, so "tools:amd64" is expected as "tools";
        // nullopt where no package may vouch for the file.
        std::optional<QString> owner;
    };
    // The altered case records 32 zeros, which has the form of a sum but does not match the tool.
    // Modes 0775 and 0757 each add a single write bit to 0755, and 0644 takes the execute bits
    // away.
    const Case cases[] = {
        {"listed and unaltered", "tools", true, md5, 0755, QStringLiteral("tools")},
        {"an architecture-qualified list", "tools:amd64", true, md5, 0755, QStringLiteral("tools")},
        {"altered since", "tools", true, QByteArray(32, '0'), 0755, std::nullopt},
        {"no recorded sums", "tools", true, QByteArray(), 0755, std::nullopt},
        {"not listed", "tools", false, md5, 0755, std::nullopt},
        {"writable by the group", "tools", true, md5, 0775, std::nullopt},
        {"writable by others", "tools", true, md5, 0757, std::nullopt},
        {"not executable", "tools", true, md5, 0644, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's files have to go first. Otherwise "no recorded sums" would find the
        // md5sums file of the case before it.
        for (const QString &old : QDir(info).entryList(QDir::Files))
            QFile::remove(info + u'/' + old);
        const QString base = info + u'/' + QString::fromLatin1(c.listName);
        // As in dpkg's own lists, the folders come before the file, so the tool has to be found
        // among entries that are not files.
        write(base + QStringLiteral(".list"),
              "/.\n" + QFile::encodeName(QFileInfo(tool).path()) + "\n" + (c.listed ? QFile::encodeName(tool) : "/other") + "\n");
        // A line holds the sum, two spaces and the path without its leading slash, hence mid(1):
        // /tmp/x/tool is recorded as tmp/x/tool.
        if (!c.recorded.isEmpty())
            write(base + QStringLiteral(".md5sums"), c.recorded + "  " + QFile::encodeName(tool).mid(1) + "\n");
        write(tool, bytes);
        // Set after the write because rewriting an existing file keeps its mode, here the one left
        // by the previous case.
        ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), c.mode), 0);
        // A new object for each case, so that no answer kept from an earlier one can be returned.
        DebianPackageFiles packages(info);
        EXPECT_EQ(packages.ownerOf(tool), c.owner);
        // A link to it is judged as the file it names.
        const QString link = dir.filePath(QStringLiteral("link"));
        // QFile::link fails if the name already exists, so the link of the previous round is
        // removed first.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(tool, link));
        EXPECT_EQ(packages.ownerOf(link), c.owner);
    }

    // The answer is kept while nothing changed, and follows a change of the file.
    ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0755), 0);
    // One object answers both questions below, so the second answer has to come from noticing the
    // change and not from repeating the first.
    DebianPackageFiles packages(info);
    write(info + QStringLiteral("/tools.md5sums"), md5 + "  " + QFile::encodeName(tool).mid(1) + "\n");
    write(info + QStringLiteral("/tools.list"), QFile::encodeName(tool) + "\n");
    ASSERT_EQ(packages.ownerOf(tool), QStringLiteral("tools"));
    // The recorded sum still belongs to the old text, so the tool loses its owner. The new text is
    // three bytes longer, which changes the size too.
    write(tool, "#!/bin/sh\necho changed\n");
    EXPECT_EQ(packages.ownerOf(tool), std::nullopt);
}

// The copy has the same bytes as the packaged interpreter, so the difference in the result comes
// from where the file lies.
TEST(PeerIdentity, PythonFromItsPackageIsSignedAndACopyInTmpIsNot)
{
    // The python3 name can be a link whose target belongs to another package. dpkg is therefore
    // asked about the target, which is also the file a running process reports.
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).canonicalFilePath();
    ASSERT_FALSE(python.isEmpty());
    const QString package = dpkgOwner(python);
    ASSERT_FALSE(package.isEmpty()) << "dpkg names no package for " << python.toStdString();
    QTemporaryDir tmp(QStringLiteral("/tmp/vt-python-XXXXXX"));
    const QString copy = tmp.filePath(QStringLiteral("python3"));
    ASSERT_TRUE(QFile::copy(python, copy));

    PeerIdentity identity(HelperPin{});
    const AppLocalizationsKo l10n;
    const struct {
        QString program;
        std::optional<QString> team;
        QString label;
    } cases[] = {{QStringLiteral("/usr/bin/python3"), package, QStringLiteral("패키지 ") + package + QStringLiteral(" (확인됨)")},
                 {copy, std::nullopt, QStringLiteral("서명 없음")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QProcess running;
        running.start(c.program, {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(60)")});
        ASSERT_TRUE(running.waitForStarted());
        // The description has to be taken while the process is alive, because its /proc entry
        // disappears with it. The dialog below works on the copied values.
        const QVariantMap described = identity.processInfo(qint32(running.processId()));
        running.kill();
        running.waitForFinished();

        ExecInfo exe;
        exe.path = described.value(QStringLiteral("path")).toString();
        exe.sha256 = described.value(QStringLiteral("sha256")).toString();
        exe.isSigned = described.value(QStringLiteral("signed")).toBool();
        exe.valid = described.value(QStringLiteral("valid")).toBool();
        // Copied only when present, so that "no team" stays nullopt and is not confused with an
        // empty name.
        if (described.contains(QStringLiteral("team")))
            exe.team = described.value(QStringLiteral("team")).toString();
        EXPECT_EQ(exe.team, c.team);
        // The pairing question: the package by name and no warning, or "서명 없음" with one.
        PairingDialog dialog(l10n, QStringLiteral("agent"), exe);
        EXPECT_EQ(dialog.signatureText()->text(), c.label);
        EXPECT_EQ(dialog.badSignature(), !c.team.has_value());
        EXPECT_EQ(dialog.signatureNote() != nullptr, !c.team.has_value());
    }
}

} // namespace peer_identity_test
} // namespace vt
