#pragma once

#include "features/cloud/cloud_tab.h"
#include "features/shell/shell_context.h"
#include "ui/kit/sub_tab_row.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vt {

// The "/cloud" page: the page header over a strip of the four cloud tabs and the selected tab's
// body, built anew each time it is selected. Each new address builds a fresh page (the router keys
// it by the whole address). Tabs whose own screens are still to come show a short empty state.
// UI thread.
class CloudPage : public QWidget
{
    Q_OBJECT
public:
    CloudPage(const ShellContext &context, std::optional<CloudTab> tab, bool addCloudflare, std::optional<QString> zone,
              QWidget *parent = nullptr);
    // The page for a "/cloud" address: its "tab", "add" and "zone" query keys.
    static CloudPage *fromLocation(const ShellContext &context, const QUrl &location);

    void select(CloudTab tab);
    CloudTab current() const { return m_tab; }
    bool addCloudflare() const { return m_addCloudflare; }
    const std::optional<QString> &zone() const { return m_zone; }
    QWidget *tabView() const { return m_view; }
    const QList<TermSubTab *> &subTabs() const { return m_tabs->tabs(); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *buildTab(CloudTab tab);

    const ShellContext &m_context;
    CloudTab m_tab;
    bool m_addCloudflare;
    std::optional<QString> m_zone;
    QVBoxLayout *m_column;
    SubTabRow *m_tabs;
    QWidget *m_view = nullptr;
};

} // namespace vt
