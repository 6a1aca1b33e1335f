#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vt {

enum class HostKeyRequestState { pending, approved, rejected };

// An agent's ask that a person trust a git server's host keys on one of the person's servers.
// Everything but the state is fixed at filing.
struct HostKeyRequest {
    QString id; // "hk-" and 8 hexadecimal digits
    QString aiId;
    QString aiName;
    QString hostId;
    QString hostName;
    QString gitHost;
    int port = 22;
    QStringList lines; // known-hosts lines, in the order given
    HostKeyRequestState state = HostKeyRequestState::pending;

    // The git host, with ":" and the port unless it is 22.
    QString gitServer() const;
    // The fingerprint of every line that has one, in order.
    QStringList fingerprints() const;
};

// The git host-key requests of this run, in filing order; none is ever removed and nothing is
// stored. A person decides each once. Built once by start-up; lives for the process. UI thread;
// `changed` and `changes` are emitted synchronously within the call that changed the board.
class HostKeyBoard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HostKeyBoard() override;

    // A pending request with the same agent, host, git host and lines (same order) is given back
    // as it is; else a new pending request is filed, announced and handed to `onRequest`.
    const HostKeyRequest &submit(const QString &aiId, const QString &aiName, const QString &gitHost,
                                 const QString &hostId, const QString &hostName, const QStringList &lines, int port);
    // True when an approved request, whoever filed it, has the same host, git host, port and lines.
    bool approved(const QString &hostId, const QString &gitHost, int port, const QStringList &lines) const;
    // Decide a pending request; an unknown or decided id changes and announces nothing.
    void approve(const QString &id);
    void reject(const QString &id);

    std::vector<const HostKeyRequest *> pending() const;
    int count() const;
    const HostKeyRequest *byId(const QString &id) const;

    // Set once by start-up; called for every newly filed request.
    std::function<void(const HostKeyRequest &)> onRequest;

Q_SIGNALS:
    void changed();
    // The id of a request that was filed or decided.
    void changes(const QString &id);

private:
    void decide(const QString &id, HostKeyRequestState state);

    std::vector<std::unique_ptr<HostKeyRequest>> m_requests;
};

} // namespace vt
