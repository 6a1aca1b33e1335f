/*
 * Shows a header with a row of sub-tabs and swaps the widget below it when the tab changes. Clicks
 * in the row, route locations and the connected tab's way to the guide all lead to select, which
 * drops the old view and has a new one built. The row's index, the enum value and the entry order
 * are used interchangeably, so they must stay in step.
 */
#include "features/ai/ai_page.h"

#include "features/ai/ai_setup_tabs.h"
#include "features/ai/connected_tab.h"
#include "features/hosts/host_form_parts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/sub_tab_row.h"

#include <QUrlQuery>
#include <QVBoxLayout>

namespace vt {

namespace {

// Used for the sub-tabs' object names, such as "aiSubTab_rules". The connected case leaves the
// switch and shares the final return.
QString aiTabName(AiTab tab)
{
    switch (tab) {
    case AiTab::connected:
        break;
    case AiTab::guide:
        return QStringLiteral("guide");
    case AiTab::permissions:
        return QStringLiteral("permissions");
    case AiTab::rules:
        return QStringLiteral("rules");
    }
    return QStringLiteral("connected");
}

} // namespace

AiTab aiTabOf(const QUrl &location)
{
    return QUrlQuery(location).queryItemValue(QStringLiteral("tab")) == QLatin1String("guide") ? AiTab::guide
                                                                                               : AiTab::connected;
}

AiPage::AiPage(const ShellContext &context, std::optional<AiTab> first, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("aiPage"));
    const AppLocalizations &l10n = context.l10n;
    // Must keep the order of AiTab: the row reports an index that is cast to the enum, so index 2
    // has to be permissions.
    const std::pair<AiTab, QString> entries[] = {{AiTab::connected, l10n.aiTabConnected()},
                                                 {AiTab::guide, l10n.aiTabGuide()},
                                                 {AiTab::permissions, l10n.aiTabPermissions()},
                                                 {AiTab::rules, l10n.aiTabRules()}};
    QList<SubTabRow::Entry> row;
    for (const auto &[tab, label] : entries)
        row << SubTabRow::Entry{label, QStringLiteral("aiSubTab_") + aiTabName(tab)};
    m_tabs = new SubTabRow(row, [this](int i) { select(AiTab(i)); });
    m_column = formColumn(this);
    m_column->addWidget(new PageHeader(l10n.aiPageTitle(), l10n.aiPageSubtitle(), m_tabs, this));
    m_column->addSpacing(20);
    // Comes last because select uses both the tab row and the column.
    select(first.value_or(AiTab::connected));
}

void AiPage::setLocation(const QUrl &location)
{
    select(aiTabOf(location));
}

void AiPage::select(AiTab tab)
{
    // Choosing the tab already on show keeps its view and state. Testing m_view lets the first
    // call through, when m_tab already reads connected but nothing is built yet.
    if (m_view && tab == m_tab)
        return;
    m_tab = tab;
    m_tabs->setSelected(int(tab));
    if (m_view) {
        m_column->removeWidget(m_view);
        m_view->hide();
        // The call may come from inside the old view, as when the connected tab opens the guide,
        // so the view has to outlive it. It is hidden because it stays a child of the page until
        // the deletion runs.
        m_view->deleteLater();
    }
    m_view = buildTab(tab);
    m_view->setObjectName(QStringLiteral("aiTabView"));
    m_column->addWidget(m_view, 1);
}

QWidget *AiPage::buildTab(AiTab tab)
{
    const Services &services = m_context.services;
    const AppLocalizations &l10n = m_context.l10n;
    switch (tab) {
    case AiTab::connected:
        // The list scrolls inside itself and its empty state centres in the whole place.
        return new ConnectedTab(
            services, l10n, [this] { select(AiTab::guide); }, this);
    case AiTab::guide:
        return new FormScroll(new GuideTab(services, l10n), GuideTab::maxWidth, this);
    case AiTab::permissions:
        return new FormScroll(new PermissionsTab(services, l10n), PermissionsTab::maxWidth, this);
    case AiTab::rules:
        return new FormScroll(new RulesTab(services, l10n), RulesTab::maxWidth, this);
    }
    return nullptr;
}

void AiPage::resizeEvent(QResizeEvent *)
{
    // The padding depends on the window's width, not the page's own, and is worked out again
    // whenever the page is resized.
    m_column->setContentsMargins(pagePadding(window()->width()));
}

} // namespace vt
