#pragma once

#include "features/shell/page_stack.h"
#include "features/shell/shell_context.h"
#include "ui/kit/sub_tab_row.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace vt {

class PageHeader;

// The hosts route's page: the page header with a row of sub-tabs (each with its count: hosts,
// keys, known hosts, secret sets), and under it the current tab, scrolling as a whole. A tab is
// built fresh each time it is shown. "?tab=known" opens the known-hosts tab; "?host=<id>" makes
// that host current in the host list. UI thread.
class HostsTabsPage : public QWidget, public RoutedPage
{
    Q_OBJECT
public:
    enum class Tab { hosts, keys, known, secrets };

    HostsTabsPage(const ShellContext &context, const QUrl &location, QWidget *parent = nullptr);

    void setLocation(const QUrl &location) override;
    void select(Tab tab);
    Tab current() const { return m_tab; }
    QWidget *tabView() const { return m_view; }
    const QList<TermSubTab *> &subTabs() const { return m_tabs->tabs(); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void refreshCounts();
    QWidget *buildTab(Tab tab);

    const ShellContext &m_context;
    std::optional<QString> m_hostId;
    Tab m_tab = Tab::hosts;
    QVBoxLayout *m_column;
    SubTabRow *m_tabs;
    QWidget *m_view = nullptr;
};

} // namespace vt
