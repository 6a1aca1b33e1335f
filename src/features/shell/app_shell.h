#pragma once

#include "app/shell/app_menu.h"
#include "features/shell/shell_context.h"
#include "features/shell/side_nav.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QShortcut;

namespace vt {

class AiPanel;
class PageStack;
class RightRail;
class ShellState;
class TopBar;

// The rounded card the shell shows its page in: radius 16 on `surface`, a 1-point `line` border,
// the `shadowSm` shadow (drawn by the shell around it) and its content clipped to the rounded
// corners. Holds the page navigator and, at its right edge, the place of the AI panel. UI thread.
class PageCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int radius = 16;

    explicit PageCard(QWidget *parent = nullptr);
    PageStack *pages() const { return m_pages; }
    QWidget *aiPanelPlace() const { return m_aiPanel; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    PageStack *m_pages;
    QWidget *m_aiPanel;
    QWidget *m_corners;
};

// The frame of every page of the signed-in app: the top bar above; below it the side navigation
// (unless hidden), the page card with 8 points of margin (8 at the left only while the navigation
// is hidden) holding the page and, on the terminal page while open, the AI panel, and the right
// rail. Follows `ShellState` and the window width in place;
// owns the shortcuts that act while focus is anywhere inside it. UI thread.
class AppShell : public QWidget
{
    Q_OBJECT
public:
    // The navigation is wide from this window width on.
    static constexpr int wideFrom = 1280;
    static constexpr int cardMargin = 8;

    explicit AppShell(const ShellContext &context, QWidget *parent = nullptr);
    ~AppShell() override;

    void setMenu(AppMenu menu);
    AppMenu menu() const { return m_menu; }
    void setOpenTabs(int openTabs);
    void setSessionList(SessionListBuilder builder);
    // What ⇧⌘. does: the provided emergency stop (`AiStop`) unless set otherwise; nothing without one.
    void setStopAll(std::function<void()> stopAll) { m_stopAll = std::move(stopAll); }

    bool isWide() const { return width() >= wideFrom; }
    TopBar *topBar() const { return m_topBar; }
    SideNav *sideNav() const { return m_side; }
    PageCard *card() const { return m_card; }
    PageStack *pages() const;
    QWidget *rightRailPlace() const { return m_rail; }
    RightRail *rightRail() const { return m_rightRail; }
    AiPanel *aiPanel() const { return m_aiPanel; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void refresh();
    void addShortcut(const QKeySequence &keys, std::function<void()> action);

    Navigate m_go;
    QPointer<ShellState> m_state;
    AppMenu m_menu = AppMenu::terminal;
    int m_openTabs = 0;
    // Set while a key press the shell got is offered to the page; the page's unhandled press
    // climbs back up to the shell, which then only notes it.
    bool m_offering = false;
    bool m_pageIgnored = false;
    std::function<void()> m_stopAll;
    TopBar *m_topBar;
    SideNav *m_side;
    QWidget *m_cardArea;
    QHBoxLayout *m_cardLayout;
    PageCard *m_card;
    QWidget *m_rail;
    RightRail *m_rightRail;
    AiPanel *m_aiPanel;
};

} // namespace vt
