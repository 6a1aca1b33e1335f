#pragma once

#include "app/terminal/input_owner.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace vt {

class AiStop;
class PaneLeaf;
class StyledText;
class TermButton;
class TerminalWorkspace;
class WorkBoard;

// The strip above a pane's terminal that tells who holds its keyboard: after the person tried to
// type while an agent holds it, the agent's name and "가로채기"; after a take-over, "가로챘어요"
// and the way to give it back (disabled, with the reason as tooltip, while the agent may not hold
// input now). Hidden otherwise and on a pane whose session has ended. Follows the work board and
// the emergency stop; the pane's view calls `refresh` when the pane changes. Borrows the
// workspace and the services, which outlive it. UI thread.
class PaneInputBanner : public QWidget
{
    Q_OBJECT
public:
    PaneInputBanner(std::shared_ptr<PaneLeaf> pane, TerminalWorkspace &workspace, AiDirectory ais, const AiStop *stop,
                    const WorkBoard *board, std::function<void()> focusTerminal, QWidget *parent = nullptr);

    void refresh();
    StyledText *text() const { return m_text; }
    TermButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;

private:
    std::shared_ptr<PaneLeaf> m_pane;
    TerminalWorkspace &m_workspace;
    AiDirectory m_ais;
    const AiStop *m_stop;
    const WorkBoard *m_board;
    std::function<void()> m_focusTerminal;
    StyledText *m_text;
    TermButton *m_button = nullptr;
    QString m_shown; // what the strip says now, to leave it alone when nothing changed
};

// The strip above the terminal page while the emergency stop holds every agent's input: the note
// in the danger colour and "다시 허용", which lifts the stop. Hidden without a stop or while not
// stopped; follows the stop. Borrows it. UI thread.
class StopBanner : public QWidget
{
    Q_OBJECT
public:
    explicit StopBanner(AiStop *stop, QWidget *parent = nullptr);

    void refresh();
    TermButton *resumeButton() const { return m_resume; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;

private:
    AiStop *m_stop;
    StyledText *m_text;
    TermButton *m_resume;
};

} // namespace vt
