#pragma once

#include <QObject>

namespace vt {

class WorkBoard;
class WorkLogBook;

// The emergency stop of every agent: while engaged, all active work has ended and the agents are
// told that this machine is stopped. Both the stop and its release go into the work log as the
// person's, so an audit shows when the agents were held. Engaged by the shell's ⇧⌘., the top bar and the AI panel;
// lifted by the person. Built once by start-up over the work board; lives for the process. UI
// thread only.
class AiStop : public QObject
{
    Q_OBJECT
public:
    explicit AiStop(WorkBoard &board, QObject *parent = nullptr);

    bool stopped() const { return m_stopped; }
    // When not stopped: engages, records the stop, ends all active work, notifies.
    void stop();
    // When stopped: lifts the stop, records the resume, notifies.
    void resume();

    // Where the stop and the resume are recorded; set by start-up right after construction.
    WorkLogBook *logs = nullptr;

Q_SIGNALS:
    void changed();

private:
    WorkBoard &m_board;
    bool m_stopped = false;
};

} // namespace vt
