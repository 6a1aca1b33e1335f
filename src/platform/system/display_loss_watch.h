#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>

class QSocketNotifier;

namespace vt {

// Notices that the X server went away (the session's display ended, the server was killed) while
// the app is still whole. Qt's X11 plugin ends the process with exit() from inside its event loop
// once its reader thread finds the connection broken; after that nothing of the app runs soundly
// (the process's static objects are already being torn down). It warns first, on the UI thread:
// the watch hears every message there and looks at the connection's state, and it also looks at
// the connection's socket when that turns readable, which often comes earlier. Either way `lost`
// is emitted once, synchronously. Inert off X11. One at a time; UI thread.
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
    void check(bool socketReadable);

    void *m_connection = nullptr; // the toolkit's xcb connection
    int m_fd = -1;
    bool m_lost = false;
    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vt
