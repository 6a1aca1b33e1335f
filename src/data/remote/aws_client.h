#pragma once

#include "data/remote/aws_xml.h"
#include "domain/ports/aws_api.h"
#include "domain/ports/clock.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace vt {

// The app's only way to AWS: signed Query API POSTs to STS and EC2 and the public-IP echo GET, over
// one network manager. Keeps no state between calls, so calls may overlap freely. Owned by the
// cloud start-up area; UI thread only.
class AwsClient final : public QObject, public AwsApi
{
    Q_OBJECT
public:
    using Endpoint = std::function<QUrl(const QString &service, const QString &region)>;
    using Params = std::vector<std::pair<QString, QString>>;

    // A longer answer is cut off unread as an offline failure ("answer too large").
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;

    // Where requests go; only tests change them (plain http on 127.0.0.1).
    struct Options {
        Endpoint endpoint;
        QUrl echoUrl;
        std::chrono::milliseconds stepTimeout{std::chrono::seconds(15)};
    };
    // The https endpoints "https://<service>.<region>.amazonaws.com/" and the echo
    // "https://checkip.amazonaws.com/", with Qt's certificate checks and no redirects followed.
    static Options productionOptions();

    explicit AwsClient(Clock &clock, QObject *parent = nullptr);
    AwsClient(Clock &clock, Options options, QObject *parent = nullptr);
    ~AwsClient() override;

    QCoro::Task<AwsIdentity> callerIdentity(AwsCredentials credentials) override;
    QCoro::Task<QStringList> enabledRegions(AwsCredentials credentials) override;
    QCoro::Task<std::vector<AwsInstance>> instances(AwsCredentials credentials, QString region) override;
    QCoro::Task<int> instanceCount(AwsCredentials credentials, QString region) override;
    QCoro::Task<QStringList> securityGroupIds(AwsCredentials credentials, QString region) override;
    QCoro::Task<bool> canDescribeSecurityGroupRules(AwsCredentials credentials, QString region) override;
    QCoro::Task<bool> canAuthorizeIngress(AwsCredentials credentials, QString region, QString groupId) override;
    QCoro::Task<bool> canRevokeIngress(AwsCredentials credentials, QString region, QString groupId) override;
    QCoro::Task<std::optional<QString>> authorizeSsh(AwsCredentials credentials, QString region, QString groupId,
                                                     QString cidr, QString description, int port) override;
    QCoro::Task<> revokeRule(AwsCredentials credentials, QString region, QString groupId, QString ruleId) override;
    QCoro::Task<QString> myPublicIp() override;

    // The form body: pairs joined with "&", unreserved bytes kept, a space as "+", the rest %XX; an
    // empty value leaves the key alone.
    static QByteArray formBody(const Params &params);
    // The failure of an answer of status 400 or more, read from its first "Error" element.
    static AwsFailure failureOf(int status, const QString &text);
    // One instance of a DescribeInstances answer.
    static AwsInstance instanceOf(const XmlNode &item, const QString &region);

private:
    QCoro::Task<XmlNode> call(AwsCredentials credentials, QString service, QString region, QString version,
                              QString action, Params params);
    QCoro::Task<XmlNode> ec2(AwsCredentials credentials, QString region, QString action, Params params);
    QCoro::Task<XmlNode> exchange(AwsCredentials credentials, QString service, QString region, QString action, QUrl url,
                                  QByteArray body);
    QCoro::Task<bool> dryRun(AwsCredentials credentials, QString region, QString action, QString groupId);

    Clock &m_clock;
    Options m_options;
    QNetworkAccessManager *m_http;
};

} // namespace vt
