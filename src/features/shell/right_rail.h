#pragma once

#include "app/shell/app_menu.h"
#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

namespace vt {

class KestrowIconButton;
class ShellState;

// The narrow column at the shell's right edge: the AI panel (with what waits), the sync status
// (conflicts, uploads waiting), the previews that are on and the way to the logs. Follows the
// shell state and the sync sources in place; the current menu entry comes from the shell.
// Borrows the context's services; UI thread.
class RightRail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int railWidth = 52;

    explicit RightRail(const ShellContext &context, QWidget *parent = nullptr);

    void setMenu(AppMenu menu);
    KestrowIconButton *aiButton() const { return m_ai; }
    KestrowIconButton *syncButton() const { return m_sync; }
    KestrowIconButton *tunnelButton() const { return m_tunnel; }
    KestrowIconButton *logsButton() const { return m_logs; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void tapAi();
    void tapSync();

    const ShellContext &m_context;
    QPointer<ShellState> m_state;
    AppMenu m_menu = AppMenu::terminal;
    bool m_offline = false;
    int m_conflicts = 0;
    KestrowIconButton *m_ai;
    KestrowIconButton *m_sync;
    KestrowIconButton *m_tunnel;
    KestrowIconButton *m_logs;
};

} // namespace vt
