#pragma once

#include <QMenu>

#include <functional>

namespace vt {

class SessionView;
class TerminalSession;

// Clears the session's screen down to the prompt line (`TerminalSession::clearKeepingPrompt`),
// closing the page's find bar first when one is open (`closeFind`). Nothing without a session.
void clearScreen(TerminalSession *session, const std::function<void()> &closeFind = {});

// The pane's context menu: items 32 high with their label on the left and the key hint on the
// right, on the surface colour with a 1-pixel border and 4-pixel corners. A chosen item's action
// runs once the menu has closed; closing it otherwise runs nothing. Deletes itself when closed.
// UI thread.
class PaneMenu : public QMenu
{
    Q_OBJECT
public:
    static constexpr int itemHeight = 32;
    static constexpr int contentWidth = 190;

    explicit PaneMenu(QWidget *parent);

    // `label` is plain text (an agent's name may hold "&").
    QAction *addItem(const QString &label, const QString &hint, bool enabled, std::function<void()> action);
};

// Opens the menu of the view's pane at `globalPos`: the pane becomes the active one, the
// selection is taken as it is now, and the other connected agents are offered. Returns the menu.
PaneMenu *openPaneMenu(SessionView &view, QPoint globalPos);

} // namespace vt
