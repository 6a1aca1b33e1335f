/*
 * Switches between the four sub-tabs of the hosts route while holding one live view at a time. A
 * new location and a click on the tab row end in the same selection step, which drops the old view
 * and has a fresh one built inside a scroller. The host id from the location must be stored before
 * that step, because the host list receives it when constructed. The counts on the row follow the
 * two books, whichever tab is open.
 */
#include "features/hosts/hosts_tabs_page.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "features/hosts/host_form_parts.h"
#include "features/hosts/host_list_tab.h"
#include "features/hosts/keys_tab.h"
#include "features/hosts/known_hosts_tab.h"
#include "features/hosts/secrets_tab.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/panel.h"
#include "ui/kit/term_sub_tab.h"

#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vt {

namespace {

// Gives the suffix of a sub-tab's object name, so the keys tab can be found as "hostsSubTab_keys".
// The hosts case leaves the switch and shares the final return.
QString tabName(HostsTabsPage::Tab tab)
{
    switch (tab) {
    case HostsTabsPage::Tab::hosts:
        break;
    case HostsTabsPage::Tab::keys:
        return QStringLiteral("keys");
    case HostsTabsPage::Tab::known:
        return QStringLiteral("known");
    case HostsTabsPage::Tab::secrets:
        return QStringLiteral("secrets");
    }
    return QStringLiteral("hosts");
}

} // namespace

HostsTabsPage::HostsTabsPage(const ShellContext &context, const QUrl &location, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("hostsPage"));
    const AppLocalizations &l10n = context.l10n;
    // The order must match the Tab enum: the row reports a plain index that is cast to Tab, and
    // refreshCounts fills its numbers by that same index. Index 2, for instance, is Tab::known and
    // gets the number of known hosts.
    const std::pair<Tab, QString> entries[] = {{Tab::hosts, l10n.hostsTabHosts()},
                                               {Tab::keys, l10n.hostsTabKeys()},
                                               {Tab::known, l10n.hostsTabKnown()},
                                               {Tab::secrets, l10n.hostsTabSecrets()}};
    QList<SubTabRow::Entry> row;
    for (const auto &[tab, label] : entries)
        row << SubTabRow::Entry{label, QStringLiteral("hostsSubTab_") + tabName(tab)};
    m_tabs = new SubTabRow(row, [this](int i) { select(Tab(i)); });
    m_column = formColumn(this);
    m_column->addWidget(new PageHeader(l10n.hostsPageTitle(), l10n.hostsPageSubtitle(), m_tabs, this));
    m_column->addSpacing(20);
    context.services.watch<HostBook>(this, [this] { refreshCounts(); });
    context.services.watch<SecretBook>(this, [this] { refreshCounts(); });
    setLocation(location);
    refreshCounts();
}

void HostsTabsPage::setLocation(const QUrl &location)
{
    const QUrlQuery query(location);
    const QString host = query.queryItemValue(QStringLiteral("host"));
    // A missing or empty "host" becomes nullopt, so an empty id is never passed on as a request
    // for a host.
    m_hostId = host.isEmpty() ? std::nullopt : std::optional<QString>(host);
    const QString tab = query.queryItemValue(QStringLiteral("tab"));
    select(tab == QLatin1String("known") ? Tab::known : Tab::hosts);
}

void HostsTabsPage::select(Tab tab)
{
    // m_tab already starts as hosts, so the check on m_view is what lets the first call build a
    // view. After that, choosing the open tab again keeps its view and whatever state it holds.
    if (m_view && tab == m_tab)
        return;
    m_tab = tab;
    m_tabs->setSelected(int(tab));
    if (m_view) {
        m_column->removeWidget(m_view);
        // Deletion waits for the event loop, so the old view is hidden at once to keep it from
        // showing beside its replacement.
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = buildTab(tab);
    m_column->addWidget(m_view, 1);
}

QWidget *HostsTabsPage::buildTab(Tab tab)
{
    QWidget *view = nullptr;
    switch (tab) {
    case Tab::hosts:
        view = new HostListTab(m_context, m_hostId);
        break;
    case Tab::keys:
        view = new KeysTab(m_context.services, m_context.l10n);
        break;
    case Tab::known:
        view = new KnownHostsTab(m_context.services, m_context.l10n);
        break;
    case Tab::secrets:
        view = new SecretsTab(m_context.services, m_context.l10n);
        break;
    }
    auto *scroll = new FormScroll(view, 800, this);
    scroll->setObjectName(QStringLiteral("hostsTabScroll"));
    return scroll;
}

void HostsTabsPage::refreshCounts()
{
    // Either book may be absent from the services; its tabs then count zero.
    HostBook *book = m_context.services.find<HostBook>();
    SecretBook *secrets = m_context.services.find<SecretBook>();
    const int counts[] = {book ? int(book->hosts().size()) : 0, book ? int(book->keys().size()) : 0,
                          book ? int(book->knownHosts().size()) : 0, secrets ? int(secrets->sets().size()) : 0};
    for (int i = 0; i < m_tabs->tabs().size(); ++i)
        m_tabs->tabs()[i]->setCount(counts[i]);
}

void HostsTabsPage::resizeEvent(QResizeEvent *)
{
    m_column->setContentsMargins(pagePadding(window()->width()));
}

} // namespace vt
