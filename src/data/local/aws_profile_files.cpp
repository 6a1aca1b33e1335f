#include "data/local/aws_profile_files.h"

#include "domain/async/off_thread.h"
#include "domain/rules/aws_profiles.h"

#include <QFile>
#include <QStringDecoder>

#include <functional>

namespace vt {
namespace {

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(AwsProfileFiles::maxFileSize + 1);
    if (bytes.size() > AwsProfileFiles::maxFileSize)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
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
    auto reading = runOffThread(std::move(work));
    std::vector<AwsProfile> profiles = co_await reading;
    co_return profiles;
}

} // namespace vt
