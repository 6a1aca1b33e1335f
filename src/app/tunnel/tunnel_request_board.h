#pragma once

#include "domain/models/cloudflare.h"
#include "domain/models/preview.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class PreviewBook;

enum class TunnelRequestState { pending, rejected, done, failed };

// An agent's ask to switch a preview on or off. Everything but the state, `running` and `error`
// is fixed at filing.
struct TunnelRequest {
    QString id; // "tun-" and 8 hexadecimal digits
    QString aiClientId;
    QString aiName;
    bool off = false;
    QString hostname; // on: name + "." + zone; off: the preview's host name
    int port = 0;
    QString reason;                 // empty when none
    std::optional<Preview> preview; // always set for an off-request
    std::optional<CfZone> zone;     // on-requests
    std::optional<QString> name;    // on-requests: one DNS label
    TunnelRequestState state = TunnelRequestState::pending;
    bool running = false;
    std::optional<QString> error; // the problem that stopped an approval
};

// The agents' tunnel requests of this run, in filing order; none is ever removed and nothing is
// stored. A person approves each once, and the switch runs through the preview book with the agent
// as actor. Remembers the previews that approved requests switched on, so an agent may switch those
// off again without asking. Built once by start-up; lives for the process. UI thread.
class TunnelRequestBoard : public QObject
{
    Q_OBJECT
public:
    explicit TunnelRequestBoard(PreviewBook &previews, QObject *parent = nullptr);
    ~TunnelRequestBoard() override;

    // A pending request of the same agent, direction, host name and port is given back as it is;
    // else a new one is filed, announced and handed to `onRequest`.
    const TunnelRequest &submit(const QString &aiClientId, const QString &aiName, const QString &hostname, bool off,
                                int port, std::optional<Preview> preview, const QString &reason,
                                std::optional<QString> name = std::nullopt, std::optional<CfZone> zone = std::nullopt);
    // Switches as asked; ends the request `done` or `failed` with the preview problem's name. Any
    // other failure ends it `failed` with its text; nothing escapes. Not pending or running: nothing.
    QCoro::Task<> approve(QString id);
    // A pending request becomes `rejected`; anything else is ignored.
    void reject(const QString &id);

    std::vector<const TunnelRequest *> pending() const;
    int count() const;
    const TunnelRequest *byId(const QString &id) const;

    bool openedByAi(const QString &previewId) const { return m_openedByAi.contains(previewId); }
    void forget(const QString &previewId) { m_openedByAi.remove(previewId); }

    // Set once by start-up; called for every newly filed request.
    std::function<void(const TunnelRequest &)> onRequest;

Q_SIGNALS:
    void changed();
    // The id of a request that was filed, finished or rejected.
    void changes(const QString &id);

private:
    TunnelRequest *find(const QString &id);
    QCoro::Task<std::optional<QString>> carryOut(TunnelRequest request);
    void announce(const QString &id);

    PreviewBook &m_previews;
    std::vector<std::unique_ptr<TunnelRequest>> m_requests;
    QSet<QString> m_openedByAi;
};

} // namespace vt
