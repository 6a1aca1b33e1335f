#pragma once

#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace vt {

class AiStop;
class KestrowIconButton;
class NotifyOffNote;
class ShellState;
class StyledText;
class TermNote;
class TextLink;
class WaitingCards;
class WorkActiveList;

// A heading of the AI panel: the title, then the count (a `warn` pill when highlighted, else a
// plain `faint` number; also 0), then free space and an optional trailing view. UI thread.
class PanelHeading : public QWidget
{
    Q_OBJECT
public:
    PanelHeading(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setCount(int count, bool highlight);
    int count() const { return m_count; }
    bool isHighlighted() const { return m_highlight; }
    QString countText() const { return QString::number(m_count); }

private:
    class Count;
    Count *m_countView;
    int m_count = 0;
    bool m_highlight = false;
};

// The column beside the terminal page that gathers what agents ask of the person: what waits
// (with the note that notifications are off), the connected agents, the active work and whether
// the emergency stop holds. Follows the shell state and the emergency stop in place; closes
// through the shell state. Borrows the context's services; UI thread.
class AiPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;

    explicit AiPanel(const ShellContext &context, QWidget *parent = nullptr);

    KestrowIconButton *closeButton() const { return m_close; }
    PanelHeading *waitingHeading() const { return m_waiting; }
    PanelHeading *agentsHeading() const { return m_agentsHeading; }
    StyledText *nothingWaiting() const { return m_nothing; }
    NotifyOffNote *notifyNote() const { return m_note; }
    WaitingCards *cards() const { return m_cards; }
    TextLink *guideLink() const { return m_guide; }
    StyledText *noAgent() const { return m_noAgent; }
    WorkActiveList *activeWork() const { return m_active; }
    // The error note at the foot, shown while the emergency stop holds.
    TermNote *stopNote() const { return m_stopNote; }
    // The names in the agents' list, in order.
    QStringList agentNames() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    const ShellContext &m_context;
    QPointer<ShellState> m_state;
    QPointer<AiStop> m_aiStop;
    KestrowIconButton *m_close;
    PanelHeading *m_waiting;
    NotifyOffNote *m_note;
    WaitingCards *m_cards;
    StyledText *m_nothing;
    PanelHeading *m_agentsHeading;
    TextLink *m_guide;
    StyledText *m_noAgent;
    QWidget *m_agents;
    QVBoxLayout *m_agentRows;
    QStringList m_shownAgents;
    WorkActiveList *m_active;
    QWidget *m_stopSlot;
    TermNote *m_stopNote;
};

} // namespace vt
