#pragma once

#include "app/shell/app_menu.h"
#include "features/shell/shell_context.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace vt {

class StyledText;

// Builds the list of open sessions shown under the side navigation's entries, for the wide or the
// narrow form; none while the terminal workspace provides no list.
using SessionListBuilder = std::function<QWidget *(bool wide)>;

// One entry of the side navigation: a 32-point row with the place's icon, and in the wide form its
// label, the count and the signal pill; in the narrow form the icon alone (the label as tooltip)
// with a dot for a signal. A tap goes to the entry's route. Accessibility reads it as a button
// named by its label, or "label (signal)". UI thread.
class SideNavItem : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 32;

    SideNavItem(AppMenu menu, const QString &label, QWidget *parent = nullptr);

    void setState(bool selected, bool wide, std::optional<int> count, std::optional<int> signal);

    AppMenu menu() const { return m_menu; }
    const QString &label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    bool isWide() const { return m_wide; }
    std::optional<int> count() const { return m_count; }
    std::optional<int> signal() const { return m_signal; }
    // The text the wide form shows for the count; empty when none is shown.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;
    // Selection follows the route, never the tap.
    void nextCheckState() override {}

private:
    QSizeF pillSize() const;

    AppMenu m_menu;
    QString m_label;
    bool m_selected = false;
    bool m_wide = true;
    std::optional<int> m_count;
    std::optional<int> m_signal;
};

// The header of a group in the side navigation (the open-sessions list uses it): in the wide form
// the title and a small add button, in the narrow form a hairline. UI thread.
class SideNavGroupHeader : public QWidget
{
    Q_OBJECT
public:
    SideNavGroupHeader(const QString &title, bool wide, std::function<void()> onAdd, const QString &addTooltip,
                       QWidget *parent = nullptr);
    bool isWide() const { return m_wide; }
    QAbstractButton *addButton() const { return m_add; }

private:
    bool m_wide;
    QAbstractButton *m_add = nullptr;
};

// The column at the left of the app shell: an entry per place of the app (settings apart, at the
// bottom below a hairline), the open-sessions list under the entries, 248 points wide with labels
// from a window width of 1280, else 64 with icons only. Updates its entries in place; borrows
// the context. UI thread.
class SideNav : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideWidth = 248;
    static constexpr int narrowWidth = 64;

    explicit SideNav(const ShellContext &context, QWidget *parent = nullptr);

    void setState(AppMenu menu, bool wide, int waiting, int openTabs);
    void setSessionList(SessionListBuilder builder);

    bool isWide() const { return m_wide; }
    SideNavItem *item(AppMenu menu) const { return m_items[std::size_t(AppMenu::Value(menu))]; }
    QWidget *sessionList() const { return m_sessionList; }

Q_SIGNALS:
    // The entry of the place already shown was tapped: the person wants back into it, and its
    // page takes the keyboard again (the tap gave it to the shell).
    void currentChosen();

private:
    void rebuildSessionList();

    AppMenu m_current = AppMenu::terminal;

    Navigate m_go;
    std::array<SideNavItem *, AppMenu::all.size()> m_items{};
    QVBoxLayout *m_column;
    QScrollArea *m_scroll;
    SessionListBuilder m_sessionBuilder;
    QPointer<QWidget> m_sessionList;
    bool m_wide = true;
    bool m_built = false;
};

} // namespace vt
