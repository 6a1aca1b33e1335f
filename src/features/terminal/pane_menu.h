#pragma once

#include <QMenu>

#include <functional>

namespace vt {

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

} // namespace vt
