#include "platform/system/idle_call.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <glib.h>

namespace vt {

namespace {

struct IdleCall {
    QPointer<QObject> context;
    std::function<void()> call;
};

gboolean runIdleCall(gpointer data)
{
    auto *idle = static_cast<IdleCall *>(data);
    if (idle->context)
        idle->call();
    return G_SOURCE_REMOVE;
}

void dropIdleCall(gpointer data)
{
    delete static_cast<IdleCall *>(data);
}

// Qt's GLib loop runs the UI thread on the default context and dispatches only the most urgent of
// the sources that are ready.
bool loopRanksWork()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(app->thread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

void callWhenIdle(QObject *context, std::function<void()> call)
{
    if (!loopRanksWork()) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
        return;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, runIdleCall, new IdleCall{context, std::move(call)}, dropIdleCall);
}

} // namespace vt
