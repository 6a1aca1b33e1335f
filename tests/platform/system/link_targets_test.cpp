/*
 * Checks which links may be opened, by running a table of addresses through mayOpenMarkedLink
 * twice, once as from a local shell and once as from an SSH session. Web and mail addresses pass
 * in both, files on this machine only locally, and programs and desktop entries in neither. The
 * fixture first creates one file, folder or symbolic link per case, and the table then names them
 * through url(). The last checks cover openableLocalFile, which gives the path a file link really
 * leads to.
 */
#include "platform/system/link_targets.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Files of each kind a link can name, in a temporary folder.
class LinkTargetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Resolved once here, because the paths expected at the end have their links resolved; a
        // temporary folder reached through a link would otherwise not compare equal.
        root = QDir(dir.path()).canonicalPath();
        write(QStringLiteral("notes.txt"), QFile::ReadOwner | QFile::WriteOwner);
        write(QStringLiteral("run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Only others may execute this one, not the owner, and it must be refused all the same.
        write(QStringLiteral("shared.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOther);
        write(QStringLiteral("app.desktop"), QFile::ReadOwner | QFile::WriteOwner);
        // A second file next to app.desktop, which needs a file system that tells upper from lower
        // case. It shows that the ending is matched in either case.
        write(QStringLiteral("APP.DESKTOP"), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("my folder")));
        // The name suggests text but the target is executable, so judging the link by its own name
        // would let a program through.
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/run.sh"), root + QStringLiteral("/looks-plain.txt")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/app.desktop"), root + QStringLiteral("/entry.txt")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/notes.txt"), root + QStringLiteral("/alias")));
    }
    // Permissions are set explicitly after writing, so the umask of whoever runs the tests does
    // not change the cases.
    void write(const QString &name, QFile::Permissions permissions)
    {
        QFile f(root + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(permissions));
    }
    QString url(const QString &name, const QString &host = QString()) const
    {
        return QStringLiteral("file://") + host + QUrl::toPercentEncoding(root + u'/' + name, "/");
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(LinkTargetsTest, OpensWebAndMailAddressesAndInALocalShellFilesThatShowRatherThanRun)
{
    // A file link may carry the name of the machine it was made on; this machine's own name counts
    // as local, another one does not.
    const QString host = QSysInfo::machineHostName();
    const struct {
        QString uri;
        bool local;  // may open from a local shell
        bool remote; // may open from an SSH session
    } cases[] = {
        {QStringLiteral("https://example.com/a?b=1#c"), true, true},
         {QStringLiteral("http://example.com"), true, true},
          {QStringLiteral("HTTPS://EXAMPLE.COM/"), true, true},
           {QStringLiteral("mailto:someone@example.com"), true, true},
            {QStringLiteral("https://"), false, false},
             {QStringLiteral("mailto:"), false, false},
              {QStringLiteral("ssh://example.com"), false, false},
               {QStringLiteral("javascript:alert(1)"), false, false},
                {QStringLiteral("ftp://example.com/f"), false, false},
                 {QStringLiteral("velmar-term://work/1"), false, false},
                  {QStringLiteral("/etc/hosts"), false, false},
                   {QStringLiteral("not a uri"), false, false},
                    {url(QStringLiteral("notes.txt")), true, false},
                     {url(QStringLiteral("notes.txt"), QStringLiteral("localhost")), true, false},
                      {url(QStringLiteral("notes.txt"), host), true, false},
                       {url(QStringLiteral("notes.txt"), QStringLiteral("elsewhere.example")), false, false},
                        {url(QStringLiteral("my folder")), true, false},
                         {url(QStringLiteral("alias")), true, false},
                          {url(QStringLiteral("run.sh")), false, false},
                           {url(QStringLiteral("shared.sh")), false, false},
                            {url(QStringLiteral("app.desktop")), false, false},
                             {url(QStringLiteral("APP.DESKTOP")), false, false},
                              {url(QStringLiteral("looks-plain.txt")), false, false}, // a link to a program
                               {url(QStringLiteral("entry.txt")), false, false},      // a link to a desktop entry
                                {url(QStringLiteral("missing.txt")), false, false},
                                 {QStringLiteral("file:///dev/null"), false, false},
                                  {QStringLiteral("file:relative.txt"), false, false},
                                 };
    // The same address is asked about in both settings, and the trace names it when one of them
    // fails.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        EXPECT_EQ(mayOpenMarkedLink(c.uri, true), c.local);
        EXPECT_EQ(mayOpenMarkedLink(c.uri, false), c.remote);
    }
    // A file opens by its own path, links resolved.
    EXPECT_EQ(openableLocalFile(QUrl(url(QStringLiteral("alias")))), root + QStringLiteral("/notes.txt"));
    // The %20 in the address has to come back as a plain blank in the path.
    EXPECT_EQ(openableLocalFile(QUrl(url(QStringLiteral("my folder")))), root + QStringLiteral("/my folder"));
}

} // namespace
} // namespace vt
