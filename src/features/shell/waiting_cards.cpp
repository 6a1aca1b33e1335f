#include "features/shell/waiting_cards.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/standins/cloud.h"
#include "app/standins/terminal_workspace.h"
#include "app/standins/work_board.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

QString hostNameOf(const Services &services, const QString &hostId)
{
    if (const HostBook *hosts = services.find<HostBook>()) {
        if (const std::optional<Host> host = hosts->host(hostId))
            return host->name;
    }
    return hostId;
}

} // namespace

// --- WaitingCard ---

WaitingCard::WaitingCard(const QString &title, const QStringList &body, const QList<QWidget *> &actions,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waitingCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto *heading = new StyledText(title, this);
    heading->setObjectName(QStringLiteral("waitingCardTitle"));
    heading->size(13).weight(600).role(&Sem::ai).wrap();
    column->addWidget(heading);
    for (const QString &line : body) {
        if (line.isEmpty())
            continue;
        auto *text = new StyledText(line, this);
        text->size(13).role(&Sem::textSub).wrap();
        column->addWidget(text);
    }
    if (!actions.isEmpty()) {
        column->addSpacing(6);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (QWidget *action : actions) {
            action->setParent(this);
            row->addWidget(action);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
}

void WaitingCard::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(rect()), 12, sem.surface, sem.warn, 1);
}

// --- WaitingCards ---

WaitingCards::WaitingCards(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("waitingCards"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    const auto again = [this] { rebuild(); };
    context.services.watch<WorkBoard>(this, again);
    context.services.watch<PortRequestBoard>(this, again);
    context.services.watch<DnsRequestBoard>(this, again);
    context.services.watch<HostKeyBoard>(this, again);
    context.services.watch<TunnelRequestBoard>(this, again);
    context.services.watch<HostBook>(this, again);
    rebuild();
}

void WaitingCards::rebuild()
{
    clearColumn(m_column);
    const Services &services = m_context.services;
    const AppLocalizations &l10n = m_context.l10n;
    QList<WaitingCard *> cards;
    if (WorkBoard *board = services.find<WorkBoard>()) {
        QPointer<WorkBoard> guard(board);
        for (const WorkRequest *request : board->waiting()) {
            if (request->state == WorkState::pending) {
                QStringList hosts;
                for (const QString &id : request->hostIds)
                    hosts << (board->hostName ? board->hostName(id) : hostNameOf(services, id));
                const QString id = request->id;
                auto *approve = new TermButton(l10n.workApproveFor(request->minutes), {.onPressed =
                                                                                           [guard, id] {
                                                                                               if (guard)
                                                                                                   guard->approve(id);
                                                                                           },
                                                                                       .primary = true,
                                                                                       .small = true});
                approve->setObjectName(QStringLiteral("workApprove"));
                cards << new WaitingCard(l10n.workCardTitle(request->aiName),
                                         {request->purpose, hosts.join(QStringLiteral(", "))}, {approve});
            } else {
                cards << new WaitingCard(l10n.workMoreTitle(request->aiName, request->moreTime->minutes),
                                         {request->moreTime->reason}, {});
            }
        }
    }
    if (const PortRequestBoard *board = services.find<PortRequestBoard>()) {
        for (const PortRequest &request : board->requests()) {
            const HostBook *hosts = services.find<HostBook>();
            const std::optional<Host> host = hosts ? hosts->host(request.hostId) : std::nullopt;
            cards << new WaitingCard(
                l10n.portCardTitle(request.aiName),
                {host ? l10n.portCardBody(host->name, host->port) : hostNameOf(services, request.hostId)}, {});
        }
    }
    if (const DnsRequestBoard *board = services.find<DnsRequestBoard>()) {
        for (const DnsRequest &request : board->requests())
            cards << new WaitingCard(l10n.dnsCardTitle(request.aiName), {request.zoneName, request.reason}, {});
    }
    if (const HostKeyBoard *board = services.find<HostKeyBoard>()) {
        for (const HostKeyRequest &request : board->requests())
            cards << new WaitingCard(l10n.hostKeyCardTitle(request.aiName),
                                     {l10n.hostKeyCardBody(request.hostName, request.gitHost)}, {});
    }
    if (const TunnelRequestBoard *board = services.find<TunnelRequestBoard>()) {
        for (const TunnelRequest &request : board->requests()) {
            cards << new WaitingCard(
                request.turnsOff ? l10n.tunnelCardOffTitle(request.aiName) : l10n.tunnelCardOnTitle(request.aiName),
                {request.publicHost, request.port > 0 ? l10n.tunnelCardPort(request.port) : QString()}, {});
        }
    }
    for (WaitingCard *card : cards) {
        card->setParent(this);
        m_column->addWidget(card);
    }
    m_count = int(cards.size());
}

// --- WorkActiveList ---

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
    const auto active = board ? board->active() : std::vector<const WorkRequest *>{};
    for (const WorkRequest *request : active) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("workActiveRow"));
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *left = new StyledText(m_context.l10n.workActiveLeft(board->remainingMinutes(*request)), row);
        left->size(12).weight(600).role(&Sem::ai).maxLines(1);
        column->addWidget(left);
        auto *who = new StyledText(request->aiName + QStringLiteral(" — ") + request->purpose, row);
        who->size(13).role(&Sem::text).maxLines(2).wrap();
        column->addWidget(who);
        m_column->addWidget(row);
        ++m_count;
    }
    setVisible(m_count > 0);
}

} // namespace vt
