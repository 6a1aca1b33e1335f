/*
 * Checks which profile names come out of the AWS credentials and config files for a given
 * environment. The environment is built by hand and passed in, and HOME points into a temporary
 * folder. The steps of the test build on one another: files and variables set earlier stay in
 * force later.
 */
#include "data/local/aws_profile_files.h"

#include "support/async.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::aws_profile_files_test {
namespace {

// Creates the parent folders first and replaces existing content. A failed ASSERT returns from
// this helper only, not from the calling test.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList namesRead(const QProcessEnvironment &env)
{
    AwsProfileFiles files(env);
    QStringList names;
    for (const AwsProfile &p : test::await(files.readProfiles()))
        names << p.name;
    return names;
}

TEST(AwsProfileFilesTest, ReadsTheFilesTheEnvironmentNames)
{
    QTemporaryDir dir;
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), dir.path());
    EXPECT_TRUE(namesRead(env).isEmpty()); // no files at all

    write(dir.filePath(QStringLiteral(".aws/credentials")), "[home]\naws_access_key_id=A\naws_secret_access_key=S\n");
    write(dir.filePath(QStringLiteral(".aws/config")), "[profile cfg]\nregion=eu-west-1\n");
    EXPECT_EQ(namesRead(env), (QStringList{QStringLiteral("cfg"), QStringLiteral("home")}));

    write(dir.filePath(QStringLiteral("elsewhere/creds")), "[other]\n");
    env.insert(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE"), dir.filePath(QStringLiteral("elsewhere/creds")));
    env.insert(QStringLiteral("AWS_CONFIG_FILE"), QStringLiteral("~/.aws/config")); // used as given: no such file
    // "home" is gone because the variable replaces the default path, and "cfg" because the tilde
    // is not expanded.
    EXPECT_EQ(namesRead(env), (QStringList{QStringLiteral("other")}));

    // A file that is not UTF-8, or a folder, reads as empty like a missing one.
    write(dir.filePath(QStringLiteral("elsewhere/creds")), "[bad]\n\xff\n");
    // The byte 0xff never occurs in UTF-8, and it costs the whole file, including the valid
    // section header before it.
    EXPECT_TRUE(namesRead(env).isEmpty());
    env.insert(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE"), dir.path());
    EXPECT_TRUE(namesRead(env).isEmpty());
}

} // namespace
} // namespace vt::aws_profile_files_test
