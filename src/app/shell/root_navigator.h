#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class QWidget;

namespace vt {

// The mounted root view as code outside the view tree sees it: the widget to open dialogs over,
// and navigation.
class RootNavigator
{
public:
    virtual ~RootNavigator() = default;
    virtual QWidget *view() = 0;
    virtual QUrl location() const = 0;
    virtual void go(const QUrl &location) = 0;
};

// The one way for code outside the view tree (SSH and pairing prompts, start-up's hooks) to reach
// the current view. Points to the mounted root view, null while none is mounted; callers do
// nothing then. UI thread only.
class RootNavigatorKey
{
public:
    RootNavigator *current() const;
    // The root view mounts itself when it is built and unmounts when it goes; a later mount wins.
    void mount(RootNavigator *navigator, QObject *view);
    void unmount(const RootNavigator *navigator);

private:
    RootNavigator *m_navigator = nullptr;
    // The view's liveness: a view that died without unmounting is not current.
    QPointer<QObject> m_view;
};

RootNavigatorKey &rootNavigatorKey();

} // namespace vt
