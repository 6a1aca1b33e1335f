#pragma once

#include "app/shell/root_navigator.h"

#include <QUrl>
#include <QWidget>

namespace vt::test {

// A plain window as the mounted root view: dialogs opened through the root navigator land on it.
class WindowRoot final : public RootNavigator
{
public:
    explicit WindowRoot(QWidget *window)
        : m_window(window)
    {
    }
    QWidget *view() override { return m_window; }
    QUrl location() const override { return {}; }
    void go(const QUrl &) override {}

private:
    QWidget *m_window;
};

} // namespace vt::test
