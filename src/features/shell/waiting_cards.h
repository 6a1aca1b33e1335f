#pragma once

#include "features/shell/shell_context.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace vt {

// The cards of every request that waits, in this order: work requests (new ones and asks for more
// time), closed ports, DNS changes, git host keys, tunnels; each from its own provided board
// (absent boards show nothing). Rebuilt whenever a board notifies. UI thread.
class WaitingCards : public QWidget
{
    Q_OBJECT
public:
    explicit WaitingCards(const ShellContext &context, QWidget *parent = nullptr);
    int cardCount() const { return m_count; }

private:
    void rebuild();

    const ShellContext &m_context;
    QVBoxLayout *m_column;
    int m_count = 0;
};

// The active work requests, each a row with the agent, its time left and its hosts that opens the
// request's dialog; nothing, and no space, while none is active. Follows the work board. UI thread.
class WorkActiveList : public QWidget
{
    Q_OBJECT
public:
    explicit WorkActiveList(const ShellContext &context, QWidget *parent = nullptr);
    int rowCount() const { return m_count; }

private:
    void rebuild();

    const ShellContext &m_context;
    QVBoxLayout *m_column;
    int m_count = 0;
};

} // namespace vt
