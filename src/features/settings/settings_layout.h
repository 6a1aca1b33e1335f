#pragma once

#include "app/shell/app_menu.h"
#include "features/shell/shell_context.h"
#include "ui/kit/tap_target.h"

#include <QWidget>

#include <array>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace vt {

class PageHeader;
class PageStack;

// One entry of the settings' section list: icon and label, in `accent` on `accentBg` while
// selected. UI thread.
class SettingsEntry : public TapTarget
{
    Q_OBJECT
public:
    SettingsEntry(SettingsSection section, const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    SettingsSection section() const { return m_section; }
    const QString &label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SettingsSection m_section;
    QString m_label;
    bool m_selected = false;
};

// The frame of the settings area inside the app shell: the page header, the list of the five
// sections and, beside it, a page navigator of its own for the section's page, which changes
// inside it while the frame stays. An entry goes to its section's location. UI thread.
class SettingsLayout : public QWidget
{
    Q_OBJECT
public:
    static constexpr int listWidth = 176;

    explicit SettingsLayout(const ShellContext &context, QWidget *parent = nullptr);

    void setSection(SettingsSection section);
    SettingsSection section() const { return m_section; }
    PageStack *pages() const { return m_pages; }
    SettingsEntry *entry(SettingsSection section) const
    {
        return m_entries[std::size_t(SettingsSection::Value(section))];
    }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    SettingsSection m_section = SettingsSection::general;
    std::array<SettingsEntry *, SettingsSection::all.size()> m_entries{};
    QVBoxLayout *m_column;
    PageStack *m_pages;
};

// The scrolling column of a settings page: `content` at most `maxWidth` wide, aligned to the
// start, with 18 points below it.
QScrollArea *settingsColumn(QWidget *content, int maxWidth, QWidget *parent);

// A hint under a settings control: 13 points, line height 1.5, `muted`, wrapping.
class StyledText;
StyledText *settingsHint(const QString &text, QWidget *parent);

} // namespace vt
