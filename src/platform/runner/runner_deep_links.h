#pragma once

#include "domain/ports/deep_links.h"
#include "engine/method_channel.h"

#include <QObject>

namespace vt {

class BinaryMessenger;

// Links of the app's own scheme over the runner's link channel. When built it listens for "open"
// and then tells the runner it is ready; the runner answers with the links it held until now,
// which go first, in order, so a link that started the app is neither lost nor doubled.
// Built once by the composition root; UI thread only.
class RunnerDeepLinks final : public QObject, public DeepLinks
{
    Q_OBJECT
public:
    explicit RunnerDeepLinks(BinaryMessenger *messenger, QObject *parent = nullptr);
    ~RunnerDeepLinks() override;

    SingleSubscriptionStream<QUrl> &links() override { return m_links; }

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    static QCoro::Task<> collectPending(QPointer<RunnerDeepLinks> self, MethodChannel *channel);
    // Adds the link when it is a text that parses as an address; anything else is dropped.
    void accept(const QVariant &link);

    SingleSubscriptionStream<QUrl> m_links;
    MethodChannel *m_channel;
};

} // namespace vt
