#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace vt {

class KestrowIconButton;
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
// drag regions. The full form (in the app shell) adds the side navigation toggle and keeps a place
// at its right end for the agents' area, the host search and the account button; the minimal form
// (sign-in and vault pages) has no controls. Borrows the window controls and the shell state;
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
    // The place at the right end, empty until the controls of the full form come in.
    QWidget *endPlace() const { return m_end; }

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
};

} // namespace vt
