/*
 * Shows the requests waiting on several boards as cards, and the active work requests as clickable
 * rows. Both widgets work the same way: the constructor makes the column, watches its boards and
 * calls rebuild, and each notification clears the column and fills it again from what the boards
 * then hold. The requests stay with the boards, and the widgets keep only a count. The buttons and
 * rows therefore carry copied ids, with which they act on the work board or open the request's
 * dialog.
 */
#include "features/shell/waiting_cards.h"

#include "app/agents/work_board.h"
#include "app/cloud/dns_request_board.h"
#include "app/cloud/port_request_board.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/terminal/host_key_board.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "app/tunnel/tunnel_request_board.h"
#include "domain/async/detached.h"
#include "features/shell/host_key_cards.h"
#include "features/shell/request_cards.h"
#include "features/shell/shell_icons.h"
#include "features/shell/waiting_card.h"
#include "features/work/work_hosts.h"
#include "features/work/work_request_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

StyledText *mutedLine(const QString &text)
{
    auto *line = new StyledText(text);
    line->size(12).role(&Sem::muted).wrap();
    return line;
}

// `from` is the list widget, not the button pressed, since a rebuild may clear the buttons while
// the dialog is open. The dialog's task goes to runFor, so the click handler does not wait for the
// dialog to close.
void openDialog(QWidget *from, const Services &services, const QString &id)
{
    runFor(from, showWorkRequestDialog(from->window(), services, id), lcShell(), QStringLiteral("작업 창 실패: "));
}

TermButton *smallButton(const QString &name, const QString &label, TermButtonKind kind, std::function<void()> fn)
{
    auto *button = new TermButton(label, {.onPressed = std::move(fn), .kind = kind, .small = true});
    button->setObjectName(name);
    return button;
}

} // namespace

// --- WaitingCards ---

WaitingCards::WaitingCards(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("waitingCards"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // The four boards whose groups follow them on their own are watched here too, because m_count
    // is summed only in rebuild. m_column has to exist before the first rebuild, which clears it.
    const auto again = [this] { rebuild(); };
    context.services.watch<WorkBoard>(this, again);
    context.services.watch<PortRequestBoard>(this, again);
    context.services.watch<DnsRequestBoard>(this, again);
    context.services.watch<HostKeyBoard>(this, again);
    context.services.watch<TunnelRequestBoard>(this, again);
    rebuild();
}

void WaitingCards::rebuild()
{
    clearColumn(m_column);
    const Services &services = m_context.services;
    const AppLocalizations &l10n = m_context.l10n;
    QList<WaitingCard *> cards;
    if (WorkBoard *board = services.find<WorkBoard>()) {
        // Turns null when the board is destroyed, so a button pressed after that does nothing
        // instead of calling into a dead board.
        QPointer<WorkBoard> guard(board);
        for (const WorkRequest *request : board->pending()) {
            // Copied because the request belongs to the board and may be gone by the time a button
            // is pressed; the handlers capture the id and never the request pointer.
            const QString id = request->id;
            auto *purpose = new StyledText(request->purpose);
            purpose->size(13).role(&Sem::text).maxLines(2).wrap();
            cards << new WaitingCard(
                l10n.workCardTitle(request->aiName),
                QList<QWidget *>{new WorkHostLine(workHosts(services, l10n, *request)), purpose,
                                 mutedLine(l10n.workCardMeta(request->steps.size(), request->minutes))},
                {smallButton(
                    QStringLiteral("workApprove"), l10n.workConfirm(), TermButtonKind::primary,
                                   [guard, id] {
                                       if (guard)
                                           guard->approve(id);
                                   }),
                    smallButton(QStringLiteral("workDetails"), l10n.workDetails(), TermButtonKind::normal,
                                               [this, id] { openDialog(this, m_context.services, id); }),
                                smallButton(QStringLiteral("workReject"), l10n.workReject(), TermButtonKind::danger,
                                                           [this, id] { openDialog(this, m_context.services, id); })});
        }
        for (const WorkRequest *request : board->moreTimeWaiting()) {
            const QString id = request->id;
            // Relies on the board listing here only requests whose moreTime is set, as it is
            // dereferenced without a check. The number is copied: for an ask of 15 minutes the
            // title, the button's label and the call to extend use the same 15, so the person
            // grants what the card showed, even if the ask changes meanwhile.
            const int minutes = request->moreTime->minutes;
            auto *reason = new StyledText(l10n.workMoreReason(request->moreTime->reason));
            reason->size(13).role(&Sem::text).wrap();
            cards << new WaitingCard(
                l10n.workMoreTitle(request->aiName, minutes),
                QList<QWidget *>{new WorkHostLine(workHosts(services, l10n, *request)), reason,
                                 mutedLine(l10n.workActiveLeft(board->remainingMinutes(*request)))},
                {smallButton(
                    QStringLiteral("workExtend"), l10n.workExtendBy(minutes), TermButtonKind::primary,
                                   [guard, id, minutes] {
                                       if (guard)
                                           guard->extend(id, minutes);
                                   }),
                    smallButton(QStringLiteral("workDecline"), l10n.workDecline(), TermButtonKind::normal,
                                               [guard, id] {
                                                   if (guard)
                                                       guard->declineMoreTime(id);
                                               }),
                                smallButton(QStringLiteral("workDetails"), l10n.workDetails(), TermButtonKind::normal,
                                                           [this, id] { openDialog(this, m_context.services, id); })});
        }
    }
    // Added after both loops have run, so new requests come first and asks for more time follow,
    // each in the order its board list gave.
    for (WaitingCard *card : cards) {
        card->setParent(this);
        m_column->addWidget(card);
    }
    // Each board's group follows its own board; the work cards are rebuilt here.
    auto *ports = new PortWaitingCards(m_context, this);
    auto *dns = new DnsWaitingCards(m_context, this);
    auto *hostKeys = new HostKeyWaitingCards(m_context, this);
    auto *tunnels = new TunnelWaitingCards(m_context, this);
    for (QWidget *group : std::initializer_list<QWidget *>{ports, dns, hostKeys, tunnels})
        m_column->addWidget(group);
    // Taken from the groups just built: 2 work cards, 1 port, 0 DNS, 1 host key and 0 tunnels give
    // 4. A group that changes later does not touch this sum, which is why its board also triggers
    // a rebuild.
    m_count = int(cards.size()) + ports->count() + dns->count() + hostKeys->count() + tunnels->count();
}

// --- WorkActiveList ---

// A row of the active list: tappable, with the hover layer.
class WorkActiveRow : public TapTarget
{
public:
    using TapTarget::TapTarget;

    // The row is as large as the layout that WorkActiveList::rebuild puts in it; without a layout
    // the size is invalid, which Qt reads as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    // Painted on the row itself, so the text and the host line, being child widgets, are drawn
    // over the hover layer.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintStateLayer(p, QRectF(rect()), 8, Tokens::c(this));
    }
};

WorkActiveList::WorkActiveList(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("workActiveList"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 12, 0, 0);
    m_column->setSpacing(8);
    context.services.watch<WorkBoard>(this, [this] { rebuild(); });
    rebuild();
}

void WorkActiveList::rebuild()
{
    clearColumn(m_column);
    m_count = 0;
    const WorkBoard *board = m_context.services.find<WorkBoard>();
    // A missing board gives an empty list, so the loop below runs only with a board and may use it
    // without a check. The heading is left out for the same empty list.
    const auto active = board ? board->active() : std::vector<const WorkRequest *>{};
    if (!active.empty()) {
        auto *heading = new StyledText(m_context.l10n.workActiveHeading(), this);
        heading->setObjectName(QStringLiteral("workActiveHeading"));
        heading->size(12).weight(600).role(&Sem::muted).maxLines(1);
        m_column->addWidget(heading);
    }
    for (const WorkRequest *request : active) {
        auto *row = new WorkActiveRow(this);
        row->setObjectName(QStringLiteral("workActiveRow"));
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(8, 6, 8, 6);
        column->setSpacing(4);
        auto *left =
            new StyledText(m_context.l10n.workActiveRow(request->aiName, board->remainingMinutes(*request)), row);
        left->setObjectName(QStringLiteral("workActiveText"));
        left->size(13).weight(600).role(&Sem::ai).maxLines(1);
        // Lets the mouse through to the row; otherwise the label would lie between the pointer and
        // the button, and hover and clicks on the text could miss it. The host line needs the
        // same.
        left->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(left);
        auto *hosts = new WorkHostLine(workHosts(m_context.services, m_context.l10n, *request), row);
        hosts->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(hosts);
        // The handler outlives this loop, so it keeps the id and not the request, which the board
        // may drop before the click.
        const QString id = request->id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { openDialog(this, m_context.services, id); });
        m_column->addWidget(row);
        ++m_count;
    }
    // A hidden widget takes no room in its parent's layout, so with no rows the top margin of 12
    // goes too.
    setVisible(m_count > 0);
}

} // namespace vt
