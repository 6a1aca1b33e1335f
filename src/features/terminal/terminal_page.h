#pragma once

#include "features/shell/shell_context.h"
#include "features/terminal/session_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vt {

class AppSettings;
class PaneLeaf;
class StopBanner;
class TerminalWorkspace;

// "/terminal" for now: the selected tab's active pane as a working terminal. Without any tab it
// opens a local one, so the page is never empty; a pane without a session offers "다시 연결". It
// follows the workspace (another tab or pane, a new session) and the terminal settings (the look).
// The tab strip and the pane tree come later. Built by the shell's page table; UI thread.
class TerminalPage : public QWidget
{
    Q_OBJECT
public:
    TerminalPage(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent = nullptr);

    SessionView *sessionView() const { return m_view; }
    StopBanner *stopBanner() const { return m_stopBanner; }

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void lookChanged();
    // Puts the stop banner on top while it shows; returns the room below it.
    QRect placeStopBanner();

    TerminalWorkspace &m_workspace;
    const ShellContext &m_context;
    AppSettings *m_settings = nullptr;
    std::weak_ptr<PaneLeaf> m_shown;
    QPointer<SessionView> m_view;
    QPointer<QWidget> m_idle;
    StopBanner *m_stopBanner = nullptr;
};

} // namespace vt
