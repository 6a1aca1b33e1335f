#pragma once

#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <thread>

namespace vt {

// Notices that the X server went away (the session's display ended, the server was killed) while
// the app is still whole. Qt's X11 plugin ends the process with exit() from inside its event loop
// once its reader thread finds the connection broken; after that nothing of the app runs soundly
// (the process's static objects are already being torn down). It warns first, on the UI thread:
// the watch hears every message there and looks at the connection's state, and a thread of its own
// waits for the server's end of the connection's socket to close, which often comes earlier. It
// waits for the hang-up alone, never for readable data: every event and reply makes the socket
// readable until the toolkit's reader thread takes it, and a UI thread woken for that would spin
// beside the reader and hold up every key and paint. Either way `lost` is emitted once, on the UI
// thread. Inert off X11. One at a time; UI thread.
class DisplayLossWatch : public QObject
{
    Q_OBJECT
public:
    explicit DisplayLossWatch(QObject *parent = nullptr);
    // The message handler before it comes back.
    ~DisplayLossWatch() override;

    bool watching() const { return m_connection != nullptr; }

Q_SIGNALS:
    // Once; the receiver must finish without turning the event loop (that would end the process).
    void lost();

private:
    static void heard(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void check();
    void watchHangUp(int fd);

    void *m_connection = nullptr; // the toolkit's xcb connection
    bool m_lost = false;
    QtMessageHandler m_previous = nullptr;
    std::atomic<bool> m_hungUp{false};
    int m_stopFd = -1; // wakes the hang-up thread to end
    std::thread m_hangUpWatch;
};

} // namespace vt
