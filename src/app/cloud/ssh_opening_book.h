#pragma once

#include "domain/async/lifetime.h"
#include "domain/models/aws.h"
#include "domain/models/host.h"
#include "domain/ports/aws_api.h"
#include "domain/ports/clock.h"
#include "domain/ports/ssh_opening_store.h"
#include "domain/ports/ssh_openings.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class AppLocalizations;
class AwsAccounts;
class Ec2Book;
class HostBook;
class WorkLogBook;

// The app account id item sync runs for; none while it is stopped.
using AccountIdSource = std::function<std::optional<QString>()>;

// The text that explains an AWS failure to the person: a fixed text by kind, else its AWS code.
QString awsWhy(const AppLocalizations &l10n, const AwsFailure &failure);

// SSH ingress rules this machine adds for its own public IPv4/32 so it can reach an instance, each
// remembered in "ssh_openings" under the app account and taken away again: when the last session
// of the instance's host ends, two hours after it was opened (a 60 s sweep, also after a restart),
// on request, and before its AWS account is removed. A rule is forgotten without being revoked
// only when the accounts are loaded and its AWS account is really unlinked; while they are not
// (signed out, vault closed) it waits, and is revoked once that app account's accounts are back.
// Built once by start-up; lives for the process; UI thread.
class SshOpeningBook : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds ruleLife{7200};
    static constexpr std::chrono::seconds sweepEvery{60};

    SshOpeningBook(AccountIdSource accountId, AwsAccounts &accounts, AwsApi &client, QString deviceName, Ec2Book &ec2,
                   HostBook &hosts, SshOpeningStore &store, Clock &clock, QObject *parent = nullptr);
    ~SshOpeningBook() override;

    const std::vector<SshOpening> &openings() const { return m_openings; }
    std::optional<SshOpening> of(const QString &instanceId) const;
    bool busy(const QString &instanceId) const { return m_busy.contains(instanceId); }

    // Opens SSH to the instance for this machine; `groupId` picks one of several groups and is
    // remembered for the instance.
    QCoro::Task<SshOpenResult> open(AwsAccountLink account, AwsInstance instance,
                                    std::optional<QString> groupId = std::nullopt);
    // The same for a host made from an instance.
    QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString> groupId = std::nullopt);
    // Takes away every opening of the instance; a failed revoke keeps it for the sweep.
    QCoro::Task<> close(QString instanceId);
    // Takes away every opening of that AWS account (12 digits), forgetting it even when AWS fails.
    QCoro::Task<> closeAllFor(QString awsAccountId);
    // Takes away every opening that is due.
    QCoro::Task<> closeExpired();
    // The ids of hosts with a terminal session that has not ended: closes the openings of
    // instances that had a live session before and have none now.
    void followSessions(const QSet<QString> &hostIds);

    // The rule description for this machine at `now`, as AWS keeps it.
    static QString describe(const QString &deviceName, Instant now);

    WorkLogBook *logs = nullptr;

Q_SIGNALS:
    void changed();

private:
    enum class Taken { gone, kept };
    void onAccounts();
    QCoro::Task<> load(QString accountId);
    void tick();
    QCoro::Task<SshOpenResult> openNow(AwsAccountLink account, AwsInstance instance, QString groupId, bool remember);
    // Revokes and forgets one opening; throws the revoke's `AwsFailure`.
    QCoro::Task<Taken> closeOne(SshOpening opening);
    QCoro::Task<> forget(SshOpening opening);
    QCoro::Task<> closeDeferred();
    bool holds(const QString &ruleId) const;
    std::optional<AwsAccountLink> linkedFor(const QString &awsAccountId) const;
    void record(bool opened, const SshOpening &opening);
    void setBusy(const QString &instanceId, bool on);

    AccountIdSource m_accountId;
    AwsAccounts &m_accounts;
    AwsApi &m_client;
    QString m_deviceName;
    Ec2Book &m_ec2;
    HostBook &m_hosts;
    SshOpeningStore &m_store;
    Clock &m_clock;
    std::vector<SshOpening> m_openings;
    QSet<QString> m_busy;
    QSet<QString> m_seenLive;
    // Rule ids whose close waited for the accounts to be loaded again.
    QSet<QString> m_deferred;
    // Rule ids whose revoke is under way: two sweeps never take one rule away twice.
    QSet<QString> m_closing;
    std::optional<QString> m_loaded;
    std::unique_ptr<ClockTimer> m_sweep;
    Lifetime m_life;
};

// The book as the session view's port: its openings, with failures explained in the person's language.
class BookSshOpenings final : public SshOpenings
{
public:
    BookSshOpenings(SshOpeningBook &book, const AppLocalizations &l10n) : m_book(book), m_l10n(l10n) {}
    QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString> groupId) override;
    QString why(const AwsFailure &failure) const override { return awsWhy(m_l10n, failure); }

private:
    SshOpeningBook &m_book;
    const AppLocalizations &m_l10n;
};

} // namespace vt
