/*
 * Turns the pending requests of three boards into cards with an approve and a reject button. A
 * change on a watched service calls rebuild(), which empties the column, asks the subclass's
 * cards() for new widgets and hides the group when there are none. The buttons call back into the
 * board by id, and the cards are not edited in place: a new state such as busy or failed shows up
 * through the next rebuild. Each subclass has to call rebuild() once itself to show what is
 * already waiting.
 */
#include "features/shell/request_cards.h"

#include "app/cloud/dns_request_board.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/port_request_board.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/tunnel/tunnel_request_board.h"
#include "domain/async/detached.h"
#include "features/shell/waiting_card.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vt {

namespace {

StyledText *line(const QString &text, qreal size, SemRole role, int weight = 400)
{
    auto *out = new StyledText(text);
    out->size(size).weight(weight).role(role).wrap();
    return out;
}

StyledText *monoLine(const QString &text, SemRole role)
{
    auto *out = new StyledText(text);
    out->size(12).mono().role(role).wrap();
    return out;
}

TermNote *errorNote(const QString &text)
{
    auto *note = new TermNote(text, TermNoteKind::error);
    note->setObjectName(QStringLiteral("requestError"));
    return note;
}

// The deciding pair: the primary button (spinner and `busyLabel` while busy, taps ignored) and
// "거절" (disabled while busy). Both act on the board by id and only while it still exists.
template<typename Board>
QList<QWidget *> decision(Board &board, const QString &id, bool busy, const QString &label, const QString &busyLabel,
                          const AppLocalizations &l10n, QCoro::Task<> (Board::*approve)(QString))
{
    // A card can outlive its board, so the handlers hold a guarded pointer and do nothing once the
    // board is gone.
    QPointer<Board> guard(&board);
    auto *yes = new TermButton(busy ? busyLabel : label, {.onPressed =
                                                              [guard, id, approve] {
                                                                  if (!guard)
                                                                      return;
                                                                  // The id is passed by value, so the coroutine keeps
                                                                  // its own copy. It therefore survives a rebuild that
                                                                  // deletes this button, and with it the handler's
                                                                  // captures, while the approval is still running.
                                                                  QCoro::Task<> deciding = ((*guard).*approve)(id);
                                                                  detach(std::move(deciding), lcShell(),
                                                                         QStringLiteral("신청 처리 실패: "));
                                                              },
                                                          .busy = busy,
                                                          .kind = TermButtonKind::primary,
                                                          .small = true});
    yes->setObjectName(QStringLiteral("requestApprove"));
    std::function<void()> no;
    // While an approval is running the handler stays empty, so the same request cannot be rejected
    // from this card in the meantime.
    if (!busy) {
        no = [guard, id] {
            if (guard)
                guard->reject(id);
        };
    }
    auto *reject = new TermButton(l10n.requestReject(),
                                  {.onPressed = std::move(no), .kind = TermButtonKind::normal, .small = true});
    reject->setObjectName(QStringLiteral("requestReject"));
    return {yes, reject};
}

// The host's grade bar and its name, cut with an ellipsis.
QWidget *hostLine(const std::optional<Host> &host, const QString &name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An unknown host has no grade to show; the row then holds just the name passed in.
    if (host)
        layout->addWidget(new GradeBadge(host->grade, true), 0, Qt::AlignVCenter);
    auto *text = new StyledText(name);
    text->setObjectName(QStringLiteral("portHostName"));
    text->size(13).weight(600).role(&Sem::text).maxLines(1);
    // Ignoring the width hint keeps a long name from widening the card: the label takes whatever
    // the badge leaves, and the single-line limit cuts the rest.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// --- RequestWaitingCards ---

RequestWaitingCards::RequestWaitingCards(const ShellContext &context, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    // No rebuild() here: cards() is pure virtual and the subclass part does not exist yet while
    // this constructor runs. Every subclass calls rebuild() at the end of its own constructor.
    setObjectName(name);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
}

void RequestWaitingCards::rebuild()
{
    // The old cards go before cards() makes new ones, so the column never holds two cards for one
    // request.
    clearColumn(m_column);
    const QList<QWidget *> made = cards();
    for (QWidget *card : made)
        m_column->addWidget(card);
    m_count = int(made.size());
    // A hidden widget takes no room in its parent's layout, so an empty group leaves no gap in the
    // list.
    setVisible(m_count > 0);
}

// --- TunnelWaitingCards ---

TunnelWaitingCards::TunnelWaitingCards(const ShellContext &context, QWidget *parent)
    : RequestWaitingCards(context, QStringLiteral("tunnelWaitingCards"), parent)
{
    context.services.watch<TunnelRequestBoard>(this, [this] { rebuild(); });
    // Shows the requests that were already pending before the watch began. The virtual call
    // reaches this class's cards() because the base is complete by now.
    rebuild();
}

QList<QWidget *> TunnelWaitingCards::cards()
{
    QList<QWidget *> out;
    // The board is looked up on every rebuild instead of being kept, so no pointer to it is held
    // between rebuilds; without one the group is simply empty.
    TunnelRequestBoard *board = m_context.services.find<TunnelRequestBoard>();
    if (!board)
        return out;
    const AppLocalizations &l10n = m_context.l10n;
    for (const TunnelRequest *request : board->pending()) {
        QList<QWidget *> body{line(QStringLiteral("https://") + request->hostname, 13, &Sem::text, 600),
                                   monoLine(QStringLiteral("→ ") + l10n.tunnelCardPort(request->port), &Sem::text)};
        if (!request->reason.isEmpty())
            body << line(request->reason, 13, &Sem::text);
        // The off flag picks the note here and, below, the title and the approve label. All three
        // have to follow the same flag, or the card would describe one action and carry out the
        // other.
        body << line(request->off ? l10n.tunnelCardOffNote() : l10n.tunnelCardOnNote(), 12, &Sem::muted);
        // The error of a failed attempt sits on the still pending request, so the card keeps its
        // buttons and the person can try again.
        if (request->error)
            body << errorNote(*request->error);
        auto *card = new WaitingCard(
            request->off ? l10n.tunnelCardOffTitle(request->aiName) : l10n.tunnelCardOnTitle(request->aiName), body,
            decision(*board, request->id, request->running, request->off ? l10n.tunnelCardOff() : l10n.tunnelCardOn(),
                     l10n.requestSending(), l10n, &TunnelRequestBoard::approve));
        card->setObjectName(QStringLiteral("tunnelCard"));
        out << card;
    }
    return out;
}

// --- DnsWaitingCards ---

DnsWaitingCards::DnsWaitingCards(const ShellContext &context, QWidget *parent)
    : RequestWaitingCards(context, QStringLiteral("dnsWaitingCards"), parent)
{
    context.services.watch<DnsRequestBoard>(this, [this] { rebuild(); });
    rebuild();
}

QList<QWidget *> DnsWaitingCards::cards()
{
    QList<QWidget *> out;
    DnsRequestBoard *board = m_context.services.find<DnsRequestBoard>();
    if (!board)
        return out;
    const AppLocalizations &l10n = m_context.l10n;
    for (const DnsRequest *request : board->pending()) {
        // Delete is tested first, then create; whatever is neither counts as an update.
        const QString kind = request->isDelete()   ? l10n.dnsCardDelete()
                             : request->isCreate() ? l10n.dnsCardCreate()
                                                   : l10n.dnsCardUpdate();
        QList<QWidget *> body{line(kind + QStringLiteral(" · ") + request->target.zone.name, 13, &Sem::text, 600)};
        if (!request->reason.isEmpty())
            body << line(request->reason, 13, &Sem::text);
        // Either side of the change may be absent, and a missing record adds no line. An update
        // with both records shows the old one in the dimmer colour above the new one.
        if (request->before) {
            StyledText *before = monoLine(l10n.dnsCardBefore(dnsRecordLine(*request->before)), &Sem::textSub);
            before->setObjectName(QStringLiteral("dnsBefore"));
            // Struck through just for a delete; in an update the old record is there to compare
            // with and stays plain.
            before->strike(request->isDelete());
            body << before;
        }
        if (request->after) {
            StyledText *after = monoLine(l10n.dnsCardAfter(dnsRecordLine(*request->after)), &Sem::text);
            after->setObjectName(QStringLiteral("dnsAfter"));
            body << after;
        }
        body << line(l10n.dnsCardNote(), 12, &Sem::textSub);
        auto *card = new WaitingCard(l10n.dnsCardTitle(request->aiName), body,
                                     decision(*board, request->requestId, request->busy, l10n.dnsCardConfirm(),
                                              l10n.requestSending(), l10n, &DnsRequestBoard::approve));
        card->setObjectName(QStringLiteral("dnsCard"));
        out << card;
    }
    return out;
}

// --- PortWaitingCards ---

PortWaitingCards::PortWaitingCards(const ShellContext &context, QWidget *parent)
    : RequestWaitingCards(context, QStringLiteral("portWaitingCards"), parent)
{
    context.services.watch<PortRequestBoard>(this, [this] { rebuild(); });
    // The cards show the host's name, grade, port and region, so an edit in the host book must
    // redraw them even when the requests themselves have not changed.
    context.services.watch<HostBook>(this, [this] { rebuild(); });
    rebuild();
}

QList<QWidget *> PortWaitingCards::cards()
{
    QList<QWidget *> out;
    PortRequestBoard *board = m_context.services.find<PortRequestBoard>();
    if (!board)
        return out;
    const AppLocalizations &l10n = m_context.l10n;
    for (const PortRequest &request : board->waiting()) {
        // The host may no longer be known. The card then falls back to the host id as the name,
        // port 22 and an empty region, and can still be decided.
        const std::optional<Host> host = board->hostOf(request);
        // The region needs both a host and its cloud source; a host without a source gives an
        // empty string to portCardWhere().
        const QString region = host && host->source ? awsRegionName(host->source->region) : QString();
        QList<QWidget *> body{
            hostLine(host, host ? host->name : request.hostId),
            line(l10n.portCardBody(l10n.portCardWhere(region), host ? host->port : 22), 13, &Sem::text),
            line(l10n.portCardNote(), 12, &Sem::textSub)};
        // The first match wins, so a card carries at most one note: a request with a failure that
        // is also unavailable shows the failure.
        if (request.failure)
            body << errorNote(l10n.ec2MyIpFailed(awsWhy(l10n, *request.failure)));
        else if (request.unavailable)
            body << errorNote(l10n.ec2CannotOpen());
        else if (!request.groups.isEmpty())
            body << errorNote(l10n.portCardNoGroup());
        // Port requests are decided by their session id, unlike the tunnel and DNS cards, which
        // pass the request's own id.
        auto *card = new WaitingCard(l10n.portCardTitle(request.aiName), body,
                                     decision(*board, request.sessionId, request.busy, l10n.portCardOpen(),
                                              l10n.portCardOpening(), l10n, &PortRequestBoard::accept));
        card->setObjectName(QStringLiteral("portCard"));
        out << card;
    }
    return out;
}

} // namespace vt
