#pragma once

#include "features/shell/shell_context.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace vt {

// The frame of a request that waits for the person: `surface` outlined in `warn` (radius 12), the
// title in `ai`, the body, then the actions in a row. Texts are plain. UI thread.
class WaitingCard : public QWidget
{
    Q_OBJECT
public:
    // A body of lines of secondary text (empty lines left out).
    WaitingCard(const QString &title, const QStringList &body, const QList<QWidget *> &actions,
                QWidget *parent = nullptr);
    // A body of the given widgets, taken over, top to bottom.
    WaitingCard(const QString &title, const QList<QWidget *> &body, const QList<QWidget *> &actions,
                QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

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
