#pragma once

#include "domain/async/completer.h"
#include "domain/async/lifetime.h"
#include "domain/models/aws.h"
#include "domain/models/host.h"
#include "domain/models/instant.h"
#include "domain/models/server_grade.h"
#include "domain/ports/aws_api.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vt {

class AwsAccounts;
class Clock;
class HostBook;

// The Korean name of a region code; the code itself when it is not a known one.
QString awsRegionName(const QString &code);

// One instance with the linked account it was read from.
struct Ec2Row {
    AwsAccountLink account;
    AwsInstance instance;
};

// What the book proposes for a host made from an instance.
struct Ec2HostDraft {
    ServerGrade grade = ServerGrade::production;
    std::optional<QString> keyId;
    int port = 22;
    QString user;
    friend bool operator==(const Ec2HostDraft &, const Ec2HostDraft &) = default;
};

// The EC2 instances of the linked accounts in their chosen regions ("places": link id × region),
// read in parallel, kept in memory with the last failure of each place, and turned into hosts of
// the host book that follow their instance's public address. Holds nothing on disk. Built once by
// start-up; lives for the process; UI thread.
class Ec2Book : public QObject
{
    Q_OBJECT
public:
    Ec2Book(AwsAccounts &accounts, AwsApi &client, HostBook &hosts, Clock &clock, QObject *parent = nullptr);
    ~Ec2Book() override;

    bool hasAccounts() const;
    const std::vector<AwsAccountLink> &accounts() const;
    // Place key ("<link id>/<region>") → the failure of its last read.
    std::map<QString, AwsFailure> errors() const { return m_failures; }
    // Rows of the chosen regions, filtered by account, region and a text (shown name, id or either
    // address), sorted by account name, region and instance name.
    QList<Ec2Row> rows(const std::optional<QString> &accountId = std::nullopt,
                       const std::optional<QString> &region = std::nullopt, const QString &query = {}) const;
    // Reads every place; a second call while one runs waits for the same refresh.
    QCoro::Task<> refresh();
    bool loading() const { return m_loading; }
    const std::optional<Instant> &refreshedAt() const { return m_refreshedAt; }

    std::optional<Host> hostOf(const AwsInstance &instance) const;
    std::optional<Host> hostOf(const QString &instanceId) const;
    std::optional<AwsInstance> instanceOf(const QString &instanceId) const;
    // The distinct chosen regions of that account (of all accounts for none), sorted.
    QStringList regionsOf(const std::optional<QString> &accountId) const;
    std::optional<QString> keyOf(const AwsAccountLink &account, const AwsInstance &instance) const;
    Ec2HostDraft draftOf(const AwsAccountLink &account, const AwsInstance &instance) const;

    // Saves the host of the instance (a new one, or the existing one updated) and remembers the
    // key for the instance's key pair.
    QCoro::Task<Host> saveHost(AwsAccountLink account, AwsInstance instance, ServerGrade grade,
                               std::optional<QString> keyId, int port, QString user);
    // Makes the missing hosts of the rows from their drafts, then applies the batch to each.
    QCoro::Task<> saveMany(QList<Ec2Row> rows, HostBatch batch);

Q_SIGNALS:
    void changed();

private:
    void onAccounts();
    QCoro::Task<> runRefresh(std::shared_ptr<Completer<void>> done);
    QCoro::Task<> refreshNow();
    QCoro::Task<> readPlace(AwsAccountLink account, QString region);
    QCoro::Task<> followAddresses();

    AwsAccounts &m_accounts;
    AwsApi &m_client;
    HostBook &m_hosts;
    Clock &m_clock;
    // link id → region → instances, both in the order first read.
    std::vector<std::pair<QString, std::vector<std::pair<QString, std::vector<AwsInstance>>>>> m_instances;
    std::map<QString, AwsFailure> m_failures;
    bool m_loading = false;
    std::optional<Instant> m_refreshedAt;
    std::shared_ptr<Completer<void>> m_pending;
    Lifetime m_life;
};

} // namespace vt
