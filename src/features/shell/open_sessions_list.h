#pragma once

#include "features/shell/shell_context.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace vt {

class TerminalTab;
class TerminalWorkspace;

// One open tab in the side navigation: 32 high, the grade bar of its active pane, then its title
// (and the AI mark when an agent opened that pane) in the wide form, or a terminal icon with the
// title as tooltip in the narrow one. Tinted while selected and under the pointer. A tap selects
// the tab and goes to "/terminal". Accessibility reads a button named by the title. UI thread.
class SessionRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 32;

    SessionRow(std::shared_ptr<TerminalTab> tab, bool wide, bool selected, const QString &title,
               QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    // What the pointer resting on the row shows, plain: its name when narrow, then what its pane
    // runs and where.
    QString toolTipText() const;
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;
    void nextCheckState() override {}

private:
    std::shared_ptr<TerminalTab> m_tab;
    bool m_wide;
    bool m_selected;
    QString m_title;
};

// "열린 세션" under the side navigation's entries: the group header with the way to a new
// terminal on this machine, then a row per tab in tab order, named by the tab's own name or its active
// pane ("이 기기", the host's copied name, "호스트"). Follows the workspace; the shell tells it whether
// the terminal page is the current one. Borrows the workspace and the context. UI thread.
class OpenSessionsList : public QWidget
{
    Q_OBJECT
public:
    OpenSessionsList(TerminalWorkspace &workspace, const ShellContext &context, bool wide, QWidget *parent = nullptr);

    void setOnTerminalPage(bool on);
    QList<SessionRow *> rows() const;

private:
    void rebuild();

    TerminalWorkspace &m_workspace;
    const ShellContext &m_context;
    bool m_wide;
    bool m_onTerminal = false;
    QVBoxLayout *m_rows;
    QString m_shown; // what the rows say now, to leave them alone when nothing changed
};

} // namespace vt
