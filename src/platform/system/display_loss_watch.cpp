#include "platform/system/display_loss_watch.h"

#include "platform/system/x11_connection.h"

#include <QGuiApplication>
#include <QThread>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace vt {

namespace {

DisplayLossWatch *g_displayWatch = nullptr;

} // namespace

DisplayLossWatch::DisplayLossWatch(QObject *parent)
    : QObject(parent)
{
#if QT_CONFIG(xcb)
    xcb_connection_t *connection = qtX11Connection();
    if (!connection || g_displayWatch)
        return;
    m_connection = connection;
    g_displayWatch = this;
    m_previous = qInstallMessageHandler(&DisplayLossWatch::heard);
    const int fd = xcb_get_file_descriptor(static_cast<xcb_connection_t *>(m_connection));
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (fd >= 0 && m_stopFd >= 0) {
        try {
            m_hangUpWatch = std::thread([this, fd] { watchHangUp(fd); });
        } catch (const std::system_error &) {
            // No thread to spare: the toolkit's warning still tells.
        }
    }
#endif
}

DisplayLossWatch::~DisplayLossWatch()
{
#if QT_CONFIG(xcb)
    if (m_hangUpWatch.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
        m_hangUpWatch.join();
    }
    if (m_stopFd >= 0)
        ::close(m_stopFd);
#endif
    if (g_displayWatch != this)
        return;
    qInstallMessageHandler(m_previous);
    g_displayWatch = nullptr;
}

#if QT_CONFIG(xcb)
void DisplayLossWatch::watchHangUp(int fd)
{
    pthread_setname_np(pthread_self(), "display watch");
    for (;;) {
        // No POLLIN: data waiting for the toolkit's reader must not wake this thread.
        pollfd fds[2] = {{fd, POLLRDHUP, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stopped, or the toolkit closed the connection itself (its own ending).
        if (fds[1].revents != 0 || (fds[0].revents & POLLNVAL))
            return;
        if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
            m_hungUp = true;
            QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
            return; // the hang-up stays: looking again would only spin
        }
    }
}
#endif

void DisplayLossWatch::heard(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DisplayLossWatch *watch = g_displayWatch;
    // Qt hands out its default handler as the previous one: there always is one.
    if (watch && watch->m_previous)
        watch->m_previous(type, context, message);
    const QCoreApplication *app = QCoreApplication::instance();
    if (watch && app && QThread::currentThread() == app->thread())
        watch->check();
}

void DisplayLossWatch::check()
{
#if QT_CONFIG(xcb)
    if (m_lost)
        return;
    if (!m_hungUp && xcb_connection_has_error(static_cast<xcb_connection_t *>(m_connection)) == 0)
        return;
    m_lost = true;
    Q_EMIT lost();
#endif
}

} // namespace vt
