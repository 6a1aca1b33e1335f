#include "app/agents/ai_stop.h"

#include "app/agents/work_board.h"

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
    m_board.endAll();
    Q_EMIT changed();
}

void AiStop::resume()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    Q_EMIT changed();
}

} // namespace vt
