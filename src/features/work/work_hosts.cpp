/*
 * Turns a work request's host ids into grades and names and draws them. `workHosts` does the
 * lookup, `WorkHostLine` lays the result out, and two small helpers serve the dialogs' wrapping
 * texts and clock times.
 */
#include "features/work/work_hosts.h"

#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "l10n/app_localizations.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"

#include <QHBoxLayout>

namespace vt {

std::vector<WorkHost> workHosts(const Services &services, const AppLocalizations &l10n, const WorkRequest &request)
{
    // Null when no book is provided; ids other than "local" then take the production fallback.
    const HostBook *book = services.find<HostBook>();
    std::vector<WorkHost> out;
    for (const QString &id : request.hostIds) {
        // Tested before the book, so a book entry with this id is not consulted.
        if (id == QLatin1String("local")) {
            out.push_back({ServerGrade::staging, l10n.workThisMachine()});
            continue;
        }
        const std::optional<Host> host = book ? book->host(id) : std::nullopt;
        // With "local" and an unknown "h7" the result is this machine as staging, then "h7" as
        // production.
        out.push_back(host ? WorkHost{host->grade, host->name} : WorkHost{ServerGrade::production, id});
    }
    return out;
}

WorkHostLine::WorkHostLine(const std::vector<WorkHost> &hosts, QWidget *parent)
    : QWidget(parent)
    , m_hosts(hosts)
{
    setObjectName(QStringLiteral("workHostLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const WorkHost &host : m_hosts) {
        row->addWidget(new GradeBadge(host.grade, true, this), 0, Qt::AlignVCenter);
        auto *name = new StyledText(host.name, this);
        name->size(13).role(&Sem::text).maxLines(1);
        row->addWidget(name, 0, Qt::AlignVCenter);
        row->addSpacing(6);
    }
    // The stretch takes the spare width, which keeps the hosts at the left.
    row->addStretch(1);
}

void growWithLines(QWidget *text)
{
    // Minimum lets the text grow past its size hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
}

QString workClock(Instant time)
{
    return time.toLocalText(QStringLiteral("HH:mm"));
}

} // namespace vt
