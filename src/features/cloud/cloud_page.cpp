/*
 * Builds the cloud page: a header holding the tab strip and, below it, one widget for the selected
 * tab. fromLocation reads the starting tab, the add flag and the zone from the address and hands
 * them to the constructor. Later changes go through select, whether they come from the strip or
 * from a callback given to a tab's view, and select swaps the old view for one from buildTab.
 * buildTab reads m_addCloudflare and m_zone while constructing the view, so a change to the flag
 * must come before select.
 */
#include "features/cloud/cloud_page.h"

#include "features/cloud/accounts_tab.h"
#include "features/cloud/cf_zones_tab.h"
#include "features/cloud/ec2_tab.h"
#include "features/cloud/previews_tab.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/sub_tab_row.h"

#include <QUrlQuery>
#include <QVBoxLayout>

namespace vt {

namespace {

QString cloudTabLabel(const AppLocalizations &l10n, CloudTab tab)
{
    switch (tab) {
    case CloudTab::ec2:
        break;
    case CloudTab::cloudflare:
        return l10n.cloudTabCloudflare();
    case CloudTab::tunnel:
        return l10n.cloudTabTunnel();
    case CloudTab::accounts:
        return l10n.cloudTabAccounts();
    }
    return l10n.cloudTabEc2();
}

// An absent key gives none, while a key without text, as in "?zone=", gives an empty string.
// Escapes are decoded, so "a%26b" is read as "a&b".
std::optional<QString> queryValue(const QUrlQuery &query, const QString &key)
{
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

CloudPage::CloudPage(const ShellContext &context, std::optional<CloudTab> tab, bool addCloudflare,
                     std::optional<QString> zone, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_tab(tab.value_or(CloudTab::ec2))
    , m_addCloudflare(addCloudflare)
    , m_zone(std::move(zone))
{
    setObjectName(QStringLiteral("cloudPage"));
    const AppLocalizations &l10n = context.l10n;
    QList<SubTabRow::Entry> row;
    for (CloudTab::Value t : CloudTab::all)
        row << SubTabRow::Entry{cloudTabLabel(l10n, t), QStringLiteral("cloudSubTab_") + CloudTab(t).name()};
    m_tabs = new SubTabRow(row, [this](int i) {
        // Cleared before select, because select builds the accounts view from this flag; a tap on
        // the strip therefore does not ask for the Cloudflare guide.
        m_addCloudflare = false;
        select(CloudTab::all[i]);
    });
    // The enum value doubles as the strip index, which holds while CloudTab::all lists the values
    // in their declared order.
    m_tabs->setSelected(int(CloudTab::Value(m_tab)));
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    m_column->addWidget(new PageHeader(l10n.cloudPageTitle(), l10n.cloudPageSubtitle(), m_tabs, this));
    m_column->addSpacing(20);
    m_view = buildTab(m_tab);
    m_column->addWidget(m_view, 1);
}

CloudPage *CloudPage::fromLocation(const ShellContext &context, const QUrl &location)
{
    const QUrlQuery query(location);
    // A missing or unknown "tab" becomes none and then EC2 in the constructor; a missing "add"
    // compares unequal to the text and gives false.
    return new CloudPage(context,
                         CloudTab::fromQuery(queryValue(query, QStringLiteral("tab"))),
                                             queryValue(query, QStringLiteral("add"))
                                                        == QStringLiteral("cloudflare"),
                                                                          queryValue(query, QStringLiteral("zone")));
}

void CloudPage::select(CloudTab tab)
{
    m_tab = tab;
    m_tabs->setSelected(int(CloudTab::Value(tab)));
    if (m_view) {
        // The call may come from a callback held by this very view, so the view is hidden at once
        // but deleted from the event loop, after its handler has returned.
        m_column->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = buildTab(tab);
    m_column->addWidget(m_view, 1);
}

QWidget *CloudPage::buildTab(CloudTab tab)
{
    const AppLocalizations &l10n = m_context.l10n;
    if (tab == CloudTab::ec2)
        return new Ec2Tab(m_context, [this] { select(CloudTab::accounts); });
    if (tab == CloudTab::cloudflare)
        return new CfZonesTab(m_context, [this] {
            m_addCloudflare = true;
            select(CloudTab::accounts);
        }, m_zone);
    if (tab == CloudTab::tunnel)
        return new PreviewsTab(m_context.services, l10n, [this] {
            m_addCloudflare = true;
            select(CloudTab::accounts);
        });
    if (tab == CloudTab::accounts)
        return new AccountsTab(m_context.services, l10n, m_addCloudflare);
    // Screens still to come.
    auto *coming = new EmptyState(shellIcon(ShellIcon::cloud), l10n.cloudTabComingTitle(), l10n.cloudTabComingHint());
    coming->setObjectName(QStringLiteral("cloudTabComing"));
    return coming;
}

void CloudPage::resizeEvent(QResizeEvent *)
{
    // The padding is chosen by the width of the whole window, not of the page.
    QMargins padding = pagePadding(window()->width());
    padding.setBottom(0);
    m_column->setContentsMargins(padding);
}

} // namespace vt
