#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vt {

// The app's way to drive the runner's main window (drag, zoom, print, hide, show, quit, the update
// menu item) and to hear its window events. The app never moves, hides or closes the window
// itself. Every operation completes when the runner has answered; a runner failure reaches the
// caller. Provided for the life of the process; UI thread only.
class WindowControls : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> startDrag() = 0;
    virtual QCoro::Task<> titleBarDoubleClick() = 0;
    // True when the runner printed; false when the person cancelled or printing failed.
    virtual QCoro::Task<bool> printText(QString text) = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> quit() = 0;
    // Adds the update item to the application menu (at most once).
    virtual QCoro::Task<> showUpdateMenu() = 0;

Q_SIGNALS:
    // The person tried to close the window. Listening takes over the decision (hide, quit or
    // ask); while nobody listens, a close request quits the app.
    void closeRequests();
    // The person chose the update item of the application menu.
    void updateRequests();
};

} // namespace vt
