#include "app/agents/ai_stop.h"

#include "app/agents/work_board.h"
#include "app/logs/work_log_book.h"

namespace vt {

AiStop::AiStop(WorkBoard &board, QObject *parent)
    : QObject(parent)
    , m_board(board)
{
}

void AiStop::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Before the ended requests, so the log reads in the order the person acted.
    if (logs)
        logs->record(WorkLogType::stop, WorkLogActor::person());
    m_board.endAll();
    Q_EMIT changed();
}

void AiStop::resume()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    if (logs)
        logs->record(WorkLogType::resume, WorkLogActor::person());
    Q_EMIT changed();
}

} // namespace vt
