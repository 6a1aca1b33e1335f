#pragma once

#include "domain/models/host.h"
#include "domain/ports/aws_api.h"
#include "domain/ports/ssh_openings.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vt {

class HostBook;
class SshOpeningBook;

// A closed SSH port met by a session an agent opened to a host made from an EC2 instance, keyed by
// the session. A value: a change makes a new copy under the same key.
struct PortRequest {
    QString sessionId;
    QString aiId;
    QString aiName;
    QString hostId;
    QMap<QString, QString> groups; // id to name: the last attempt needed a choice
    bool busy = false;
    std::optional<AwsFailure> failure; // of the last attempt
    bool unavailable = false;          // the last attempt found no address, group or account

    // Keeps the key and agent; `groups` stays unless given.
    PortRequest with(bool busy, std::optional<AwsFailure> failure = std::nullopt,
                     std::optional<QMap<QString, QString>> groups = std::nullopt, bool unavailable = false) const;
};

// The sessions waiting for their host's SSH port to be opened for this machine, at most one
// request per session, in filing order; nothing is stored. Opening goes through the SSH openings,
// which also close it again. Built once by start-up; lives for the process. UI thread.
class PortRequestBoard : public QObject
{
    Q_OBJECT
public:
    PortRequestBoard(SshOpeningBook &openings, HostBook &hosts, QObject *parent = nullptr);
    PortRequestBoard(SshOpenings &openings, HostBook &hosts, QObject *parent = nullptr);
    ~PortRequestBoard() override;

    // Files the session's request, replacing one it has in place; notifies, then `onAdded`.
    void add(const QString &aiId, const QString &aiName, const QString &hostId, const QString &sessionId);
    bool isWaiting(const QString &sessionId) const;
    int count() const { return int(m_requests.size()); }
    // In filing order.
    const QList<PortRequest> &waiting() const { return m_requests; }
    std::optional<Host> hostOf(const PortRequest &request) const;
    // Opens the host's SSH port for this machine; the request goes on success and stays with the
    // outcome otherwise. Busy or unknown: nothing. A gone host drops the request without asking AWS.
    QCoro::Task<> accept(QString sessionId);
    void reject(const QString &sessionId);
    // Drops every idle request whose session is not in `sessionIds`.
    void retain(const QSet<QString> &sessionIds);

    // Set once by start-up.
    std::function<void(const PortRequest &)> onAdded;
    // Connects the session again after its port was opened.
    std::function<void(const QString &sessionId)> onOpened;
    // The person picks one of the groups (id to name) for the named host; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString hostName, QMap<QString, QString> groups)> pickGroup;

Q_SIGNALS:
    void changed();

private:
    qsizetype indexOf(const QString &sessionId) const;
    void replace(const PortRequest &request);
    QCoro::Task<SshOpenResult> open(Host host);

    std::unique_ptr<SshOpenings> m_own; // the adapter over the book, when built over one
    SshOpenings &m_openings;
    HostBook &m_hosts;
    QList<PortRequest> m_requests;
};

} // namespace vt
