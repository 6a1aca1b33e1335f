#include "platform/system/display_loss_watch.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cerrno>
#include <sys/socket.h>
#endif

namespace vt {

namespace {

DisplayLossWatch *g_displayWatch = nullptr;

} // namespace

DisplayLossWatch::DisplayLossWatch(QObject *parent)
    : QObject(parent)
{
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || g_displayWatch)
        return;
    m_connection = x11->connection();
    g_displayWatch = this;
    m_previous = qInstallMessageHandler(&DisplayLossWatch::heard);
    m_fd = xcb_get_file_descriptor(static_cast<xcb_connection_t *>(m_connection));
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { check(true); });
    }
#endif
}

DisplayLossWatch::~DisplayLossWatch()
{
    if (g_displayWatch != this)
        return;
    qInstallMessageHandler(m_previous);
    g_displayWatch = nullptr;
}

void DisplayLossWatch::heard(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DisplayLossWatch *watch = g_displayWatch;
    // Qt hands out its default handler as the previous one: there always is one.
    if (watch && watch->m_previous)
        watch->m_previous(type, context, message);
    const QCoreApplication *app = QCoreApplication::instance();
    if (watch && app && QThread::currentThread() == app->thread())
        watch->check(false);
}

void DisplayLossWatch::check(bool socketReadable)
{
#if QT_CONFIG(xcb)
    if (m_lost)
        return;
    bool gone = xcb_connection_has_error(static_cast<xcb_connection_t *>(m_connection)) != 0;
    if (!gone && socketReadable) {
        // Only a look: the toolkit's reader thread takes what the server sends. Readable with
        // nothing to read is the server's end of the socket closing.
        char byte = 0;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    if (!gone)
        return;
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT lost();
#else
    (void)socketReadable;
#endif
}

} // namespace vt
