/*
 * Shows the server keys trusted in the host book as a table and lets the user delete them one by
 * one. The constructor registers a watch on the book and calls rebuild(), which clears the column
 * and makes the head, the rows and the notes anew, so no row is ever updated in place. A row's
 * button leads to remove(), which asks and then has the book delete the entry; the table itself is
 * left alone there and follows when the book reports its change. The book is looked up at each
 * use, and without one the tab shows its empty state.
 */
#include "features/hosts/known_hosts_tab.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/panel.h"
#include "ui/kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcKnownHosts, "vt.features.knownhosts")

namespace {

constexpr int kServerWidth = 190;
constexpr int kDateWidth = 90;
constexpr int kActionWidth = 28; // the delete button

QString serverOf(const KnownHost &k)
{
    // The table cell and the title of the delete question both take their text from here, so they
    // name a server alike, for example "db.example:22".
    return k.address + QLatin1Char(':') + QString::number(k.port);
}

} // namespace

KnownHostsTab::KnownHostsTab(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("knownHostsTab"));
    m_column = formColumn(this);
    // m_column has to exist by now, because rebuild() clears and fills it.
    services.watch<HostBook>(this, [this] { rebuild(); });
    rebuild();
}

QStringList KnownHostsTab::hostsOn(const KnownHost &known) const
{
    // One server can stand under several names in the book, so all matches are gathered: an entry
    // for db.example:22 picks up a host on DB.Example:22 but not one on port 2222. With no book
    // the list stays empty.
    QStringList names;
    if (const HostBook *book = m_services.find<HostBook>())
        for (const Host &h : book->hosts())
            if (h.port == known.port && h.address.compare(known.address, Qt::CaseInsensitive) == 0)
                names << h.name;
    return names;
}

void KnownHostsTab::remove(const KnownHost &known)
{
    Confirmation ask{m_l10n.knownDeleteTitle(serverOf(known)), m_l10n.knownDeleteBody(), m_l10n.deleteAction(),
                     TermButtonKind::danger};
    HostBook *book = m_services.find<HostBook>();
    if (!book)
        return;
    // The callback carries the entry's id and a plain pointer, so it does not depend on the row
    // that opened the question; the book must outlive that question.
    confirmThen(
        this, std::move(ask), [book, id = known.id] { return book->deleteKnownHost(id); }, lcKnownHosts(),
        QStringLiteral("서버 지문 지우기 실패: "));
}

void KnownHostsTab::rebuild()
{
    clearColumn(m_column);
    const HostBook *book = m_services.find<HostBook>();
    QList<KnownHost> known = book ? book->knownHosts() : QList<KnownHost>();
    // A missing book and a book without entries both end here.
    if (known.isEmpty()) {
        auto *empty = new EmptyState(shellIcon(ShellIcon::hosts), m_l10n.knownEmptyTitle(), m_l10n.knownEmptyHint(),
                                     nullptr, this);
        empty->setObjectName(QStringLiteral("knownEmpty"));
        m_column->addWidget(empty, 1);
        return;
    }
    // Works on a local copy, so the book's order is untouched. Being stable, the sort leaves
    // entries of one address, say on ports 22 and 2222, in book order.
    std::stable_sort(known.begin(), known.end(),
                     [](const KnownHost &a, const KnownHost &b) { return a.address < b.address; });

    auto *head = tableRow();
    QHBoxLayout *headLine = tableLine(head);
    auto *serverHead = headCell(m_l10n.knownServer(), head);
    serverHead->setFixedWidth(kServerWidth);
    headLine->addWidget(serverHead);
    headLine->addWidget(headCell(m_l10n.knownHosts(), head), 2);
    headLine->addWidget(headCell(m_l10n.knownFingerprint(), head), 4);
    auto *dateHead = headCell(m_l10n.knownSaved(), head);
    dateHead->setFixedWidth(kDateWidth);
    headLine->addWidget(dateHead);
    // Head and rows are separate layouts that line up because they repeat the same fixed widths
    // and stretches; this gap stands in for the delete button, so change both sides together.
    headLine->addSpacing(kActionWidth);

    QList<QWidget *> rows;
    for (const KnownHost &k : known) {
        auto *row = tableRow();
        row->setObjectName(QStringLiteral("knownRow"));
        QHBoxLayout *cells = tableLine(row);
        auto *server = new StyledText(serverOf(k), row);
        server->setObjectName(QStringLiteral("knownServer"));
        server->mono().size(12).maxLines(1);
        server->setFixedWidth(kServerWidth);
        cells->addWidget(server);
        auto *hosts = new StyledText(hostsOn(k).join(QStringLiteral(" · ")), row);
        hosts->setObjectName(QStringLiteral("knownHosts"));
        hosts->size(13).role(&Sem::textSub).maxLines(1);
        cells->addWidget(hosts, 2);
        auto *print = new QLabel(k.keyType + QLatin1Char(' ') + k.fingerprint, row);
        print->setObjectName(QStringLiteral("knownFingerprint"));
        // Without this, QLabel would guess the format and could render the text as markup.
        print->setTextFormat(Qt::PlainText);
        print->setTextInteractionFlags(Qt::TextSelectableByMouse);
        print->setFont(kestrowTextIn(QColor(), 12, true).font());
        print->setMinimumWidth(80);
        // The text's own width is ignored, so a long fingerprint cannot push the other columns out
        // of line.
        print->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cells->addWidget(print, 4);
        auto *date = new StyledText(k.trustedAt.toLocalText(QStringLiteral("yyyy-MM-dd")), row);
        date->setObjectName(QStringLiteral("knownDate"));
        date->size(13).role(&Sem::muted).maxLines(1);
        date->setFixedWidth(kDateWidth);
        cells->addWidget(date);
        // The entry is captured by copy: the list being walked is gone once rebuild() returns,
        // while the button stays.
        auto *del = dangerIconButton(
            m_l10n.deleteAction(), [this, k] { remove(k); }, row);
        del->setObjectName(QStringLiteral("knownDelete"));
        cells->addWidget(del);
        rows << row;
    }
    m_column->addWidget(new KestrowTable(head, rows, this));
    m_column->addWidget(new PageNotes({m_l10n.knownHint()}, m_l10n.helpTitle(), false, this));
    m_column->addStretch(1);
}

} // namespace vt
