#include "features/hosts/hosts_tabs_page.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "features/hosts/host_editor.h"
#include "features/hosts/host_form_parts.h"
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
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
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

        auto *head = new QWidget;
        auto *headLine = new QHBoxLayout(head);
        headLine->setContentsMargins(0, 0, 0, 0);
        headLine->setSpacing(12);
        headLine->addSpacing(3);
        headLine->addWidget(headCell(l10n.hostNameLabel(), head), 2);
        headLine->addWidget(headCell(l10n.hostAddressPortLabel(), head), 2);
        headLine->addWidget(headCell(l10n.hostUserLabel(), head), 1);
        headLine->addSpacing(64);
        QList<QWidget *> rows;
        for (const Host &h : hosts) {
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(12);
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
    const std::pair<Tab, QString> entries[] = {{Tab::hosts, l10n.hostsTabHosts()}};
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
    setLocation(location);
    refreshCounts();
}

void HostsTabsPage::setLocation(const QUrl &location)
{
    const QString tab = QUrlQuery(location).queryItemValue(QStringLiteral("tab"));
    Q_UNUSED(tab);
    select(Tab::hosts);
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
        m_view->deleteLater();
    }
    m_view = buildTab(tab);
    m_column->addWidget(m_view, 1);
}

QWidget *HostsTabsPage::buildTab(Tab tab)
{
    switch (tab) {
    case Tab::hosts:
        break;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new HostListTab(m_context, nullptr);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);
    return scroll;
}

void HostsTabsPage::refreshCounts()
{
    HostBook *book = m_context.services.find<HostBook>();
    const int counts[] = {book ? int(book->hosts().size()) : 0};
    for (int i = 0; i < m_subTabs.size(); ++i)
        m_subTabs[i]->setCount(counts[i]);
}

void HostsTabsPage::resizeEvent(QResizeEvent *)
{
    m_column->setContentsMargins(pagePadding(window()->width()));
}

} // namespace vt
