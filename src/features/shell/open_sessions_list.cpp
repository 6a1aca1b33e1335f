/*
 * Lists the workspace's open tabs as rows that paint themselves and select their tab when clicked.
 * The workspace's change signal and a switch to or from the terminal page both lead to rebuild(),
 * which composes a text of what the rows should say and replaces them only when that text differs
 * from the last one. Anything new that a row paints from its tab must enter that text too, or the
 * row can go on showing the old state.
 */
#include "features/shell/open_sessions_list.h"

#include "app/terminal/pane_status.h"

#include "app/terminal/terminal_workspace.h"
#include "features/shell/shell_icons.h"
#include "features/shell/side_nav.h"
#include "features/terminal/paste_road.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/plain_tool_tip.h"
#include "ui/theme/fonts.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

constexpr qreal sessionRowRadius = 8;
constexpr int sessionGradeBarHeight = 14;
constexpr int sessionTitleSize = 15;
constexpr int sessionAiIconSize = 13;
constexpr int sessionIconSize = 15;

const QUrl openSessionsRoute(QStringLiteral("/terminal"));

} // namespace

// --- SessionRow ---

SessionRow::SessionRow(std::shared_ptr<TerminalTab> tab, bool wide, bool selected, const QString &title,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_tab(std::move(tab))
    , m_wide(wide)
    , m_selected(selected)
    , m_title(title)
{
    setObjectName(QStringLiteral("sessionRow"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Checkable so that the selection is exposed as the button's checked state. A click doesn't
    // toggle it, since nextCheckState() is empty; a changed selection arrives with a newly built
    // row.
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(title);
    setText(title);
    setFixedHeight(rowHeight);
}

QSize SessionRow::sizeHint() const
{
    return {m_wide ? 200 : rowHeight, rowHeight};
}

QString SessionRow::toolTipText() const
{
    // A wide row already paints its title, so only the narrow form passes it on for the tooltip.
    return withWhereabouts(m_wide ? QString() : m_title, m_tab->active.get(), AppLocalizations::of(this));
}

bool SessionRow::event(QEvent *e)
{
    // The tint depends on the pointer being over the row, so entering and leaving both need a
    // repaint.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    // Read when asked: what the pane runs and where tells rows of one name apart.
    if (e->type() == QEvent::ToolTip) {
        showPlainToolTip(*static_cast<QHelpEvent *>(e), this, toolTipText());
        // Handled here, so the base class doesn't process the tooltip event as well.
        return true;
    }
    return QAbstractButton::event(e);
}

void SessionRow::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    if (m_selected || underMouse() || isDown()) {
        p.setBrush(sem.accentBg);
        p.drawRoundedRect(box, sessionRowRadius, sessionRowRadius);
    }
    const std::shared_ptr<PaneLeaf> &pane = m_tab->active;
    const bool byAi = pane && pane->openedByAi;
    const qreal cy = box.height() / 2;
    // A tab without an active pane is painted in the production grade's colour and has no AI mark.
    const QColor grade = gradeColorIn(sem, pane ? pane->grade() : ServerGrade::production);
    if (!m_wide) {
        p.fillRect(QRectF(4, cy - sessionGradeBarHeight / 2.0, 3, sessionGradeBarHeight), grade);
        // Centred both ways: in a row 32 by 32 the 15-point icon starts at 8.5 on each axis, clear
        // of the bar, which spans 4 to 7.
        const QRectF icon((box.width() - sessionIconSize) / 2, cy - sessionIconSize / 2.0, sessionIconSize,
                          sessionIconSize);
        paintShellIcon(p, ShellIcon::terminal, icon, byAi ? sem.ai : sem.textSub);
        return;
    }
    // In a row 200 wide the bar spans 10 to 13 and the title starts at 23. It may run to 190,
    // which is 167 points; with the AI mark at 177 to 190 it ends at 171, which is 148.
    qreal x = 10;
    p.fillRect(QRectF(x, cy - sessionGradeBarHeight / 2.0, 3, sessionGradeBarHeight), grade);
    x += 3 + 10;
    qreal right = box.width() - 10;
    if (byAi) {
        right -= sessionAiIconSize;
        paintShellIcon(p, ShellIcon::agent,
                       QRectF(right, cy - sessionAiIconSize / 2.0, sessionAiIconSize, sessionAiIconSize), sem.ai);
        right -= 6;
    }
    const TextStyle style{fonts::uiFamilies(), sessionTitleSize, 400, 0, 0, sem.textSub};
    // In a very narrow row the space turns negative, for example 11 - 23 = -12 at width 40 with
    // the mark; the width passed on is then 1.
    drawTextLine(p, style, x, cy, m_title, std::max<qreal>(1, right - x));
}

// --- OpenSessionsList ---

OpenSessionsList::OpenSessionsList(TerminalWorkspace &workspace, const ShellContext &context, bool wide,
                                   QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_context(context)
    , m_wide(wide)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(2);
    auto *header = new SideNavGroupHeader(
        context.l10n.openSessionsTitle(), wide,
        [this] {
            m_workspace.openLocal();
            m_context.go(openSessionsRoute);
        },
        context.l10n.openSessionsAdd(), this);
    column->addWidget(header);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    column->addLayout(m_rows);
    connect(&workspace, &TerminalWorkspace::changed, this, &OpenSessionsList::rebuild);
    rebuild();
}

// The page matters because a row counts as selected only while the terminal page is current;
// leaving that page removes the tint from the current tab's row.
void OpenSessionsList::setOnTerminalPage(bool on)
{
    if (on == m_onTerminal)
        return;
    m_onTerminal = on;
    rebuild();
}

QList<SessionRow *> OpenSessionsList::rows() const
{
    QList<SessionRow *> out;
    // Goes through the layout, so the rows come out in the order they are shown.
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto *row = qobject_cast<SessionRow *>(m_rows->itemAt(i)->widget()))
            out << row;
    }
    return out;
}

void OpenSessionsList::rebuild()
{
    struct Row {
        std::shared_ptr<TerminalTab> tab;
        QString title;
        bool selected;
    };
    std::vector<Row> rows;
    // The workspace notifies often (every agent keystroke): unchanged rows stay as they are.
    QString shown;
    for (const std::shared_ptr<TerminalTab> &tab : m_workspace.tabs()) {
        QString title = tab->name.value_or(QString());
        // An empty name counts as no name, and the active pane's title stands in. With neither,
        // the title stays empty.
        if (title.isEmpty() && tab->active)
            title = paneTitle(*tab->active, m_context.l10n);
        const bool selected = m_onTerminal && tab.get() == m_workspace.current();
        const PaneLeaf *active = tab->active.get();
        // One line per tab: id "a", title "web", selected, grade value 2 and not opened by an
        // agent give "a", tab, "web", tab, "120", newline. A tab without an active pane has -1 as
        // its grade, so gaining a pane changes the text.
        shown += tab->id + u'\t' + title + u'\t' + QString::number(int(selected))
                 + QString::number(active ? int(active->grade()) : -1)
                 + QString::number(int(active && active->openedByAi)) + u'\n';
        rows.push_back({tab, title, selected});
    }
    // The row count is compared as well as the text, so equal text alone doesn't keep a column
    // that holds a different number of rows.
    if (shown == m_shown && m_rows->count() == int(rows.size()))
        return;
    m_shown = shown;
    clearColumn(m_rows);
    for (const Row &each : rows) {
        auto *row = new SessionRow(each.tab, m_wide, each.selected, each.title, this);
        // The click handler doesn't keep the tab alive by itself. If the tab is gone, a click
        // neither selects nor navigates; otherwise the locked pointer holds it until both calls
        // are done.
        const std::weak_ptr<TerminalTab> weak = each.tab;
        connect(row, &QAbstractButton::clicked, this, [this, weak] {
            if (auto picked = weak.lock()) {
                m_workspace.selectTab(picked);
                m_context.go(openSessionsRoute);
            }
        });
        m_rows->addWidget(row);
    }
}

} // namespace vt
