#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace vt {

class AccountButton;
class HostSearchButton;
class KestrowIconButton;
class TopBarAiArea;
class ShellState;
class StyledText;
class WindowControls;
struct ShellContext;

// An empty area of the top bar that stands in for the window's title bar: a press that moves
// starts a window drag (once per press), a double click does what a title-bar double click does.
// Clicks do nothing else. UI thread.
class DragRegion : public QWidget
{
    Q_OBJECT
public:
    // Movement (in points, either axis summed) after which a press becomes a drag.
    static constexpr int dragSlop = 2;

    DragRegion(std::function<void()> onDrag, std::function<void()> onDoubleClick, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onDrag;
    std::function<void()> m_onDoubleClick;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
};

// The 52-point strip at the top of the window, doubling as its title bar: the free corner where
// the runner draws its window buttons, the brand and title, and the empty width after them are
// drag regions. The full form (in the app shell) adds the side navigation toggle and, at its right
// end, the agents' area, the host search and the account button; the minimal form (sign-in and
// vault pages) has no controls. Clicks on the controls never start a drag. Borrows the window controls and the shell state;
// UI thread.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 52;
    static constexpr int cornerWidth = 78;

    // The full form reads the shell state from the provided services.
    TopBar(bool minimal, const ShellContext &context, QWidget *parent = nullptr);

    bool isMinimal() const { return m_minimal; }
    DragRegion *cornerRegion() const { return m_corner; }
    DragRegion *titleRegion() const { return m_rest; }
    StyledText *title() const { return m_title; }
    KestrowIconButton *sideToggle() const { return m_sideToggle; }
    // The controls at the right end (full form only; hidden in the minimal form).
    QWidget *endPlace() const { return m_end; }
    TopBarAiArea *aiArea() const { return m_aiArea; }
    HostSearchButton *hostSearch() const { return m_hostSearch; }
    AccountButton *accountButton() const { return m_account; }
    // Wide windows (from 1280) show the longer forms of the controls.
    void setWide(bool wide);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void startDrag();
    void doubleClick();

    bool m_minimal;
    QPointer<WindowControls> m_controls;
    DragRegion *m_corner;
    DragRegion *m_rest;
    StyledText *m_title;
    KestrowIconButton *m_sideToggle = nullptr;
    QWidget *m_end;
    TopBarAiArea *m_aiArea = nullptr;
    HostSearchButton *m_hostSearch = nullptr;
    AccountButton *m_account = nullptr;
};

} // namespace vt
