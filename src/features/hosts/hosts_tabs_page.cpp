#include "features/hosts/hosts_tabs_page.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "domain/async/detached.h"
#include "features/hosts/host_editor.h"
#include "features/hosts/host_form_parts.h"
#include "features/hosts/keys_tab.h"
#include "features/hosts/known_hosts_tab.h"
#include "features/hosts/secrets_tab.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/panel.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_sub_tab.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcHostsPage, "vt.features.hostspage")

namespace {

// The hosts tab until the full list comes: "호스트" (new host) and one row per host with its
// address and user and "고치기".
class HostListTab : public QWidget
{
public:
    HostListTab(const ShellContext &context, QWidget *parent)
        : QWidget(parent)
        , m_context(context)
    {
        setObjectName(QStringLiteral("hostListTab"));
        m_column = formColumn(this);
        context.services.watch<HostBook>(this, [this] { rebuild(); });
        rebuild();
    }

private:
    void openEditor(std::optional<Host> host)
    {
        auto editing = showHostEditor(this, m_context.services, std::move(host));
        runFor(
            this, std::move(editing), [](const std::optional<Host> &) {}, lcHostsPage(),
            QStringLiteral("호스트 편집기: "));
    }
    void rebuild()
    {
        clearColumn(m_column);
        const AppLocalizations &l10n = m_context.l10n;
        HostBook *book = m_context.services.find<HostBook>();
        const QList<Host> hosts = book ? book->hosts() : QList<Host>();
        if (hosts.isEmpty()) {
            auto *add = new TermButton(l10n.hostsNew(), {.onPressed = [this] { openEditor(std::nullopt); },
                                                         .primary = true,
                                                         .icon = shellIcon(ShellIcon::plus)});
            add->setObjectName(QStringLiteral("hostsNew"));
            auto *empty =
                new EmptyState(shellIcon(ShellIcon::hosts), l10n.hostsEmptyTitle(), l10n.hostsEmptyHint(), add, this);
            m_column->addWidget(empty, 1);
            return;
        }
        auto *bar = new QWidget(this);
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(0, 0, 0, 16);
        barRow->addStretch(1);
        auto *add = new TermButton(
            l10n.hostsNew(),
            {.onPressed = [this] { openEditor(std::nullopt); }, .primary = true, .icon = shellIcon(ShellIcon::plus)},
            bar);
        add->setObjectName(QStringLiteral("hostsNew"));
        barRow->addWidget(add);
        m_column->addWidget(bar);

        auto *head = tableRow();
        QHBoxLayout *headLine = tableLine(head);
        headLine->addSpacing(3);
        headLine->addWidget(headCell(l10n.hostNameLabel(), head), 2);
        headLine->addWidget(headCell(l10n.hostAddressPortLabel(), head), 2);
        headLine->addWidget(headCell(l10n.hostUserLabel(), head), 1);
        headLine->addSpacing(64);
        QList<QWidget *> rows;
        for (const Host &h : hosts) {
            auto *row = tableRow();
            QHBoxLayout *line = tableLine(row);
            line->addWidget(new GradeBar(h.grade, 14, row));
            auto *name = new StyledText(h.name, row);
            name->weight(600).maxLines(1);
            line->addWidget(name, 2);
            auto *address =
                new StyledText(h.port == 22 ? h.address : h.address + QLatin1Char(':') + QString::number(h.port), row);
            address->mono().size(12).role(&Sem::textSub).maxLines(1);
            line->addWidget(address, 2);
            auto *user = new StyledText(h.username, row);
            user->size(13).role(&Sem::muted).maxLines(1);
            line->addWidget(user, 1);
            auto *edit = new TermButton(l10n.hostsEdit(),
                                        {.onPressed =
                                             [this, id = h.id] {
                                                 if (HostBook *b = m_context.services.find<HostBook>())
                                                     if (auto found = b->host(id))
                                                         openEditor(*found);
                                             },
                                         .small = true},
                                        row);
            edit->setObjectName(QStringLiteral("hostsEdit"));
            line->addWidget(edit);
            rows << row;
        }
        auto *table = new KestrowTable(head, rows, this);
        m_column->addWidget(table);
        m_column->addStretch(1);
    }

    const ShellContext &m_context;
    QVBoxLayout *m_column;
};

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
    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(4);
    const std::pair<Tab, QString> entries[] = {{Tab::hosts, l10n.hostsTabHosts()},
                                               {Tab::keys, l10n.hostsTabKeys()},
                                               {Tab::known, l10n.hostsTabKnown()},
                                               {Tab::secrets, l10n.hostsTabSecrets()}};
    for (const auto &[tab, label] : entries) {
        auto *sub = new TermSubTab(
            label, tab == m_tab, [this, tab = tab] { select(tab); }, std::nullopt, tabs);
        sub->setObjectName(QStringLiteral("hostsSubTab_") + tabName(tab));
        tabRow->addWidget(sub);
        m_subTabs << sub;
    }
    tabRow->addStretch(1);
    m_column = formColumn(this);
    m_column->addWidget(new PageHeader(l10n.hostsPageTitle(), l10n.hostsPageSubtitle(), tabs, this));
    m_column->addSpacing(20);
    context.services.watch<HostBook>(this, [this] { refreshCounts(); });
    context.services.watch<SecretBook>(this, [this] { refreshCounts(); });
    setLocation(location);
    refreshCounts();
}

void HostsTabsPage::setLocation(const QUrl &location)
{
    const QString tab = QUrlQuery(location).queryItemValue(QStringLiteral("tab"));
    select(tab == QLatin1String("known") ? Tab::known : Tab::hosts);
}

void HostsTabsPage::select(Tab tab)
{
    if (m_view && tab == m_tab)
        return;
    m_tab = tab;
    for (int i = 0; i < m_subTabs.size(); ++i)
        m_subTabs[i]->setSelected(i == int(tab));
    if (m_view) {
        m_column->removeWidget(m_view);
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
        view = new HostListTab(m_context, nullptr);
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
    HostBook *book = m_context.services.find<HostBook>();
    SecretBook *secrets = m_context.services.find<SecretBook>();
    const int counts[] = {book ? int(book->hosts().size()) : 0, book ? int(book->keys().size()) : 0,
                          book ? int(book->knownHosts().size()) : 0, secrets ? int(secrets->sets().size()) : 0};
    for (int i = 0; i < m_subTabs.size(); ++i)
        m_subTabs[i]->setCount(counts[i]);
}

void HostsTabsPage::resizeEvent(QResizeEvent *)
{
    m_column->setContentsMargins(pagePadding(window()->width()));
}

} // namespace vt
