#pragma once

#include "domain/models/aws.h"
#include "domain/ports/aws_api.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace vt {

class Clock;
class ItemSync;

// The person's linked AWS accounts, each a synchronised item of kind awsAccount: the list (sorted by
// shown name, rebuilt whole on every change of the item sync and notified only when it changed),
// checks of access keys against AWS (identity, enabled regions, live instances per region, six
// permission probes), linking a checked key, and the per-account choices (name, regions, key pairs,
// security groups). Last checks live only in memory for the run. Writes go through
// `ItemSync::save` and fail as it fails while it is stopped. Two checks may overlap; each sets
// `checking` and `failure` on its own. Built once by start-up; lives for the process; UI thread.
class AwsAccounts : public QObject
{
    Q_OBJECT
public:
    // Checked when AWS lists no enabled region or refuses to list them.
    static const QStringList defaultRegions;

    AwsAccounts(ItemSync &items, AwsApi &client, Clock &clock, QObject *parent = nullptr);
    ~AwsAccounts() override;

    const std::vector<AwsAccountLink> &accounts() const { return m_accounts; }
    bool connected() const { return !m_accounts.empty(); }
    // The item sync is started: links and changes can be saved.
    bool ready() const;
    bool checking() const { return m_checking; }
    const std::optional<AwsFailure> &failure() const { return m_failure; }
    // The last check made without an account id (a key being linked).
    const std::optional<AwsCheck> &draft() const { return m_draft; }
    std::optional<AwsAccountLink> account(const QString &id) const;

    // Checks a key (both keys trimmed; none when either is then empty). An AWS failure is kept in
    // `failure` and gives none; a refused key or clock is a check result, not a failure.
    QCoro::Task<std::optional<AwsCheck>> check(AwsCredentials credentials, std::optional<QString> forId = std::nullopt);
    QCoro::Task<std::optional<AwsCheck>> recheck(QString id);
    // Each account of the list as it is now, one after another.
    QCoro::Task<> recheckAll();
    std::optional<AwsCheck> checkOf(const QString &id) const;
    // This run's last check time, else the account's `checkedAt`.
    std::optional<Instant> checkedAtOf(const QString &id) const;
    void clearDraft();

    // Links a usable check's key: the account of the same AWS account id keeps its item id, its
    // regions and (for an empty name) its name; a new one gets a new id and the regions where
    // instances were seen. None without saving while the item sync is stopped or the check is not
    // usable.
    QCoro::Task<std::optional<QString>> connect(AwsCredentials credentials, AwsCheck check, QString name);
    QCoro::Task<> disconnect(QString id);
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> setRegions(QString id, QStringList regions);
    QCoro::Task<> setKeyPair(QString id, QString keyName, QString keyId);
    QCoro::Task<> setGroupChoice(QString id, QString instanceId, QString groupId);

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    QCoro::Task<AwsCheck> checkNow(AwsCredentials credentials);
    QCoro::Task<> save(AwsAccountLink link);
    using MapField = QMap<QString, QString> AwsAccountLink::*;
    // Saves the account with `field[key] = value`; nothing when it maps so already.
    QCoro::Task<> setEntry(QString id, MapField field, QString key, QString value);

    ItemSync &m_items;
    AwsApi &m_client;
    Clock &m_clock;
    std::vector<AwsAccountLink> m_accounts;
    std::map<QString, AwsCheck> m_checks;
    std::map<QString, Instant> m_checkTimes;
    std::optional<AwsCheck> m_draft;
    bool m_checking = false;
    std::optional<AwsFailure> m_failure;
};

} // namespace vt
