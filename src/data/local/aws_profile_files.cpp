/*
 * Finds the two AWS files from a captured environment, reads both as text on a worker and parses
 * them together into profiles. The paths are worked out before the work is handed over, so the
 * worker only holds two strings and never touches this object.
 */
#include "data/local/aws_profile_files.h"

#include "data/local/atomic_file.h"
#include "domain/async/off_thread.h"
#include "domain/rules/aws_profiles.h"

#include <functional>

namespace vt {
namespace {

QString readText(const QString &path)
{
    return readTextFile(path, AwsProfileFiles::maxFileSize).value_or(QString());
}

// Built outside the coroutine: a capturing lambda is a temporary GCC 12 mishandles there.
std::function<std::vector<AwsProfile>()> readingBoth(QString credentials, QString config)
{
    return [credentials, config] { return parseAwsProfiles(readText(credentials), readText(config)); };
}

} // namespace

AwsProfileFiles::AwsProfileFiles(QProcessEnvironment environment)
    : environment(std::move(environment))
{
}

QString AwsProfileFiles::credentialsPath() const
{
    // Tests for presence, not for content: a variable set to an empty string gives an empty path,
    // which reads as empty text, and there is no fallback to HOME.
    if (environment.contains(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE")))
        return environment.value(QStringLiteral("AWS_SHARED_CREDENTIALS_FILE"));
    return environment.value(QStringLiteral("HOME")) + QStringLiteral("/.aws/credentials");
}

QString AwsProfileFiles::configPath() const
{
    if (environment.contains(QStringLiteral("AWS_CONFIG_FILE")))
        return environment.value(QStringLiteral("AWS_CONFIG_FILE"));
    return environment.value(QStringLiteral("HOME")) + QStringLiteral("/.aws/config");
}

QCoro::Task<std::vector<AwsProfile>> AwsProfileFiles::readProfiles()
{
    std::function<std::vector<AwsProfile>()> work = readingBoth(credentialsPath(), configPath());
    // The task is kept in a named local until the await below has finished.
    auto reading = runOffThread(std::move(work));
    std::vector<AwsProfile> profiles = co_await reading;
    co_return profiles;
}

} // namespace vt
