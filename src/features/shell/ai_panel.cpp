/*
 * Builds a fixed-width column of widgets once in the AiPanel constructor and from then on lets
 * refresh() change its counts, visibilities and agent rows. The shell state and the emergency stop
 * reach it through service watches, which carry no values: refresh() reads both services anew each
 * time. Clicks go the other way, the close button into the shell state and the guide link into the
 * navigation callback. PanelHeading holds a count and has its inner Count view measure and paint
 * it. Both services are held weakly, and an absent one reads as nothing waiting, no agents and no
 * stop.
 */
#include "features/shell/ai_panel.h"

#include "app/agents/ai_stop.h"
#include "app/core/services.h"
#include "app/shell/shell_state.h"
#include "features/shell/notify_off_note.h"
#include "features/shell/shell_icons.h"
#include "features/shell/waiting_cards.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_note.h"
#include "ui/kit/text_link.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

namespace {

// Count measures with this style in apply() and paints with it in paintEvent(). The flag changes
// the weight (600 or 400) as well as the colour, so both must pass the same value or the number
// would not fit its box.
TextStyle panelCountStyle(const QWidget *w, bool highlight)
{
    const Sem &sem = Tokens::c(w);
    TextStyle s = kestrowText(w, 12, highlight ? sem.warn : sem.faint, true, highlight ? 600 : 400);
    s.height = 1;
    return s;
}

// The small "AI" tag of the panel's header.
class PanelTag : public QWidget
{
public:
    PanelTag(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        const QFontMetricsF fm(style().font());
        // Adds 6 points of space at each side, matching the x of 6 where paintEvent() starts the
        // text: a text 30.2 wide gives 31 + 12 = 43. The size is taken once here, as the text does
        // not change later.
        setFixedSize(int(std::ceil(fm.horizontalAdvance(text))) + 12, int(std::ceil(fm.height())) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), 4, sem.sunken, QColor());
        drawTextLine(p, style(), 6, height() / 2.0, m_text);
    }

private:
    // Hides QWidget::style() inside this class, so the bare style() calls above yield this text
    // style and not the widget's QStyle.
    TextStyle style() const { return kestrowText(this, 12, Tokens::c(this).textSub, true); }
    QString m_text;
};

// One connected agent: its icon on an `aiBg` tile and its name.
QWidget *agentRow(const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("aiPanelAgent"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    class Tile : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const Sem &sem = Tokens::c(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            paintRoundedBox(p, QRectF(rect()), 8, sem.aiBg, QColor());
            // The 14-point icon is centred in the 28-point tile: (28 - 14) / 2 = 7 on each side.
            paintShellIcon(p, ShellIcon::agent, QRectF(7, 7, 14, 14), sem.ai);
        }
    };
    auto *tile = new Tile(row);
    tile->setFixedSize(28, 28);
    layout->addWidget(tile);
    auto *label = new StyledText(name, row);
    label->setObjectName(QStringLiteral("aiPanelAgentName"));
    label->size(13).weight(600).maxLines(1);
    // Ignoring the width hint keeps a long name from asking for more room than the panel has; the
    // label takes what the tile leaves.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// --- PanelHeading ---

class PanelHeading::Count : public QWidget
{
public:
    using QWidget::QWidget;
    int count = 0;
    bool highlight = false;

    // Must run after each change of `count` or `highlight`, since the widget's fixed size is
    // derived from both.
    void apply()
    {
        const QFontMetricsF fm(panelCountStyle(this, highlight).font());
        const qreal text = fm.horizontalAdvance(QString::number(count));
        // A pill has 6 points beside the number at each side but is at least 18 wide, so that with
        // the height of 18 and radius 9 it never gets narrower than a circle. A text 5 wide gives
        // 18, one 14 wide gives 26. The plain number takes just its own width.
        setFixedSize(highlight ? int(std::ceil(std::max<qreal>(18, text + 12))) : int(std::ceil(text)), 18);
        // A new number can have the same size as the old one, in which case setFixedSize() changes
        // nothing and would cause no repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle s = panelCountStyle(this, highlight);
        if (highlight)
            paintRoundedBox(p, QRectF(rect()), 9, sem.warnBg, QColor());
        p.setFont(s.font());
        p.setPen(s.color);
        p.drawText(rect(), highlight ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
    }
};

PanelHeading::PanelHeading(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *text = new StyledText(title, this);
    text->size(12).weight(600).role(&Sem::muted).maxLines(1);
    row->addWidget(text);
    row->addSpacing(6);
    m_countView = new Count(this);
    m_countView->apply();
    row->addWidget(m_countView);
    row->addStretch(1);
    // The heading takes ownership of the trailing view by becoming its parent; the stretch before
    // it pushes it to the right edge.
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
}

// Keeps the values twice: the members answer the public getters, the view's copies are what gets
// painted. Setting them here together keeps the two in step.
void PanelHeading::setCount(int count, bool highlight)
{
    m_count = count;
    m_highlight = highlight;
    m_countView->count = count;
    m_countView->highlight = highlight;
    m_countView->apply();
}

// --- AiPanel ---

AiPanel::AiPanel(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_state(context.services.find<ShellState>())
    , m_aiStop(context.services.find<AiStop>())
{
    setObjectName(QStringLiteral("aiPanel"));
    setFixedWidth(panelWidth);
    const AppLocalizations &l10n = context.l10n;
    auto *column = new QVBoxLayout(this);
    // The left border and the header's rule are painted.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("aiPanelHeader"));
    header->setFixedHeight(48);
    auto *head = new QHBoxLayout(header);
    // The bottom margin of 1 keeps the header's controls off the rule that paintEvent() draws at y
    // 47, the last row of this 48-point header. A change of the height has to be made in both
    // places.
    head->setContentsMargins(12, 0, 8, 1);
    head->setSpacing(0);
    head->addWidget(new PanelTag(l10n.aiPanelTag(), header));
    head->addStretch(1);
    // The click handler holds its own weak pointer, so a click after the state is destroyed does
    // nothing.
    QPointer<ShellState> state = m_state;
    m_close = new KestrowIconButton(
        shellIcon(ShellIcon::close), l10n.aiPanelClose(),
        [state] {
            if (state)
                state->toggleAiPanel();
        },
        false, 28, 16, header);
    m_close->setObjectName(QStringLiteral("aiPanelClose"));
    head->addWidget(m_close);
    column->addWidget(header);

    auto *body = new ScrollBody;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(0);

    m_waiting = new PanelHeading(l10n.aiPanelWaiting(), nullptr, body);
    m_waiting->setObjectName(QStringLiteral("aiPanelWaitingHeading"));
    list->addWidget(m_waiting);
    list->addSpacing(8);
    m_note = new NotifyOffNote(context, 0, 8, body);
    list->addWidget(m_note);
    m_cards = new WaitingCards(context, body);
    list->addWidget(m_cards);
    m_nothing = new StyledText(l10n.aiPanelNothingWaiting(), body);
    m_nothing->setObjectName(QStringLiteral("aiPanelNothing"));
    m_nothing->size(13).role(&Sem::muted).wrap();
    list->addWidget(m_nothing);
    list->addSpacing(20);

    // Created without a parent because the agents' heading below adopts it, so it has to exist
    // before that heading.
    m_guide = new TextLink(l10n.aiPanelGuide(), nullptr, 12, 500, 2);
    m_guide->setObjectName(QStringLiteral("aiPanelGuide"));
    // The handler keeps a copy of the callback, which may be empty, and so does not reach back
    // into the context.
    const Navigate go = context.go;
    connect(m_guide, &QAbstractButton::clicked, this, [go] {
        if (go)
            go(QUrl(QStringLiteral("/ai?tab=guide")));
    });
    m_agentsHeading = new PanelHeading(l10n.aiPanelConnected(), m_guide, body);
    m_agentsHeading->setObjectName(QStringLiteral("aiPanelAgentsHeading"));
    list->addWidget(m_agentsHeading);
    list->addSpacing(4);
    m_noAgent = new StyledText(l10n.aiPanelNoAgent(), body);
    m_noAgent->setObjectName(QStringLiteral("aiPanelNoAgent"));
    m_noAgent->size(13).role(&Sem::muted).wrap();
    list->addWidget(m_noAgent);
    m_agents = new QWidget(body);
    m_agentRows = new QVBoxLayout(m_agents);
    m_agentRows->setContentsMargins(0, 0, 0, 0);
    m_agentRows->setSpacing(0);
    list->addWidget(m_agents);
    m_active = new WorkActiveList(context, body);
    list->addWidget(m_active);

    // The note sits in a wrapper that carries the 14 points of space above it, so hiding the
    // wrapper removes the gap together with the note.
    m_stopSlot = new QWidget(body);
    auto *stopColumn = new QVBoxLayout(m_stopSlot);
    stopColumn->setContentsMargins(0, 14, 0, 0);
    m_stopNote = new TermNote(l10n.aiPanelStopped(), TermNoteKind::error, {}, m_stopSlot);
    m_stopNote->setObjectName(QStringLiteral("aiPanelStopNote"));
    stopColumn->addWidget(m_stopNote);
    list->addWidget(m_stopSlot);
    // Takes up spare height at the end, which keeps the parts above packed at the top.
    list->addStretch(1);

    QScrollArea *scroll = verticalScroll(body, this);
    scroll->setObjectName(QStringLiteral("aiPanelScroll"));
    column->addWidget(scroll, 1);

    context.services.watch<ShellState>(this, [this] { refresh(); });
    context.services.watch<AiStop>(this, [this] { refresh(); });
    // Sets the first counts and visibilities without waiting for a change. It has to come after
    // the widgets are built, because refresh() uses their pointers unchecked.
    refresh();
}

// The list refresh() last built rows from, so it matches the rows and not necessarily a newer
// state.
QStringList AiPanel::agentNames() const
{
    return m_shownAgents;
}

// Derives everything from the services' current values, so it can be called at any time and
// repeated calls with the same state leave the same result.
void AiPanel::refresh()
{
    const int waiting = m_state ? m_state->waiting() : 0;
    // One waiting item is enough for the `warn` pill; zero shows as a plain "0".
    m_waiting->setCount(waiting, waiting >= 1);
    m_note->setAllowed(waiting != 0);
    // The cards and the line saying that nothing waits exclude each other: exactly one of them is
    // set visible.
    m_cards->setVisible(waiting != 0);
    m_nothing->setVisible(waiting == 0);

    const QStringList agents = m_state ? m_state->connectedAis() : QStringList();
    m_agentsHeading->setCount(int(agents.size()), false);
    m_noAgent->setVisible(agents.isEmpty());
    m_agents->setVisible(!agents.isEmpty());
    // Rows are rebuilt only when the names or their order differ, so a change of the waiting count
    // alone leaves the row widgets in place.
    if (agents != m_shownAgents) {
        // takeAt() returns null once the layout is empty, which ends the loop. It hands over the
        // layout item but does not delete the row's widget, so both are deleted here, the widget
        // first because it is reached through the item.
        while (QLayoutItem *item = m_agentRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &name : agents)
            m_agentRows->addWidget(agentRow(name, m_agents));
        m_shownAgents = agents;
    }
    m_stopSlot->setVisible(m_aiStop && m_aiStop->stopped());
}

void AiPanel::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.fillRect(rect(), sem.surface);
    p.fillRect(QRect(0, 0, 1, height()), sem.line);
    // Starts at x 1, right of the left border: in a panel 320 wide the rule covers x 1 to 319.
    p.fillRect(QRect(1, 47, width() - 1, 1), sem.line);
}

} // namespace vt
