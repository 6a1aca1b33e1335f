#pragma once

#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace vt {

class TopBar;

// The content column of the auth shell: the child centred at its chosen width (narrower only
// when the window is), 24 points from the sides and 32 from the top and bottom, centred
// vertically while it fits. UI thread.
class CentredColumn : public QWidget
{
    Q_OBJECT
public:
    CentredColumn(QWidget *child, int width, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int chosenWidth() const { return m_width; }
    void setChosenWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int childWidthAt(int width) const;
    int childHeightAt(int childWidth) const;
    void place();

    QPointer<QWidget> m_child;
    int m_width;
};

// The frame of the sign-in and vault pages: the minimal top bar, then, from a window width of
// 1000, the 520-point brand panel beside the content area; below that width the content area
// alone. The content scrolls inside its area; the panel stays. No navigation, no controls of its
// own. UI thread.
class AuthShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelFrom = 1000;
    static constexpr int panelWidth = 520;

    AuthShell(QWidget *child, int width, const ShellContext &context, QWidget *parent = nullptr);

    TopBar *topBar() const { return m_topBar; }
    QWidget *brandPanel() const { return m_panel; }
    QScrollArea *contentArea() const { return m_scroll; }
    CentredColumn *column() const { return m_column; }
    // A page whose screens differ in width (the vault page) changes it while it stays.
    void setContentWidth(int width);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    TopBar *m_topBar;
    QWidget *m_panel;
    QScrollArea *m_scroll;
    CentredColumn *m_column;
};

} // namespace vt
