#pragma once

#include "domain/ports/aws_profile_source.h"

#include <QProcessEnvironment>

namespace vt {

// The AWS credentials and config files that an environment names: AWS_SHARED_CREDENTIALS_FILE and
// AWS_CONFIG_FILE as given (no "~" expansion), else "$HOME/.aws/credentials" and
// "$HOME/.aws/config". Only reads. A file that is missing, unreadable, larger than
// `maxFileSize` or not UTF-8 reads as empty. Files are read on the thread pool.
class AwsProfileFiles final : public AwsProfileSource
{
public:
    static constexpr qint64 maxFileSize = 1 << 20;

    explicit AwsProfileFiles(QProcessEnvironment environment);

    QCoro::Task<std::vector<AwsProfile>> readProfiles() override;

    QString credentialsPath() const;
    QString configPath() const;

    const QProcessEnvironment environment;
};

} // namespace vt
