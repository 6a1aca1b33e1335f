/*
 * Keeps one process-wide pointer to the mounted root view and hands it out only while that view's
 * object lives.
 */
#include "app/shell/root_navigator.h"

namespace vt {

RootNavigator *RootNavigatorKey::current() const
{
    return m_view ? m_navigator : nullptr;
}

void RootNavigatorKey::mount(RootNavigator *navigator, QObject *view)
{
    m_navigator = navigator;
    m_view = view;
}

void RootNavigatorKey::unmount(const RootNavigator *navigator)
{
    // With A mounted and then B, a late unmount of A must not clear B.
    if (m_navigator != navigator)
        return;
    m_navigator = nullptr;
    m_view = nullptr;
}

RootNavigatorKey &rootNavigatorKey()
{
    static RootNavigatorKey key;
    return key;
}

} // namespace vt
