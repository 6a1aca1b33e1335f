#pragma once

#include "features/shell/page_stack.h"
#include "features/shell/shell_context.h"
#include "ui/kit/sub_tab_row.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vt {

// The page's tabs, in their order on screen.
enum class AiTab { connected, guide, permissions, rules };

// "guide" opens the guide; any other "tab" value, or none, the connected agents.
AiTab aiTabOf(const QUrl &location);

// The "/ai" route's page: the header with its four sub-tabs and the tab on show under it, built
// fresh each time it is shown (a tab's own state lives only while it is shown). UI thread.
class AiPage : public QWidget, public RoutedPage
{
    Q_OBJECT
public:
    AiPage(const ShellContext &context, std::optional<AiTab> first = std::nullopt, QWidget *parent = nullptr);

    void setLocation(const QUrl &location) override;
    void select(AiTab tab);
    AiTab current() const { return m_tab; }
    QWidget *tabView() const { return m_view; }
    const QList<TermSubTab *> &subTabs() const { return m_tabs->tabs(); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *buildTab(AiTab tab);

    const ShellContext &m_context;
    AiTab m_tab = AiTab::connected;
    QVBoxLayout *m_column;
    SubTabRow *m_tabs;
    QWidget *m_view = nullptr;
};

} // namespace vt
