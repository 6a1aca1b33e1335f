#pragma once

#include "app/shell/app_menu.h"

#include <QWidget>

namespace vt {

class PageStack;

// The frame of the settings area inside the app shell, with a page navigator of its own: the
// section's page changes inside it while the frame stays. UI thread.
class SettingsLayout : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsLayout(QWidget *parent = nullptr);

    void setSection(SettingsSection section) { m_section = section; }
    SettingsSection section() const { return m_section; }
    PageStack *pages() const { return m_pages; }

private:
    SettingsSection m_section = SettingsSection::general;
    PageStack *m_pages;
};

} // namespace vt
