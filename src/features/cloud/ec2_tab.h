#pragma once

#include "app/cloud/ec2_book.h"
#include "features/cloud/ec2_tab_parts.h"
#include "features/shell/shell_context.h"
#include "ui/kit/coalesced_call.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class QStackedLayout;

namespace vt {

class Clock;
class ClockTimer;
class EmptyState;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;

// The EC2 tab of the cloud page: the instances of the linked AWS accounts, filtered by a sidebar of
// accounts and regions and by a search; connects a terminal (saving the instance as a host first),
// edits several hosts at once and opens or closes SSH for this machine's address. Refreshes the
// book after its first frame and every 60 s while shown. Built by the cloud page while the tab is
// selected; UI thread.
class Ec2Tab : public QWidget
{
    Q_OBJECT
public:
    using Width = Ec2Width;

    static constexpr std::chrono::seconds refreshEvery{60};

    Ec2Tab(const ShellContext &context, std::function<void()> toAccounts, QWidget *parent = nullptr);
    ~Ec2Tab() override;

    void setFilter(std::optional<QString> accountId, std::optional<QString> region);
    const std::optional<QString> &accountFilter() const { return m_account; }
    const std::optional<QString> &regionFilter() const { return m_region; }
    void setSearch(const QString &text);
    // The rows now listed, in order.
    const QList<Ec2Row> &shownRows() const { return m_rows; }
    const QSet<QString> &selection() const { return m_selected; }
    void setSelected(const QString &instanceId, bool on);
    void selectAll(bool on);
    // The rows chosen for a batch edit, in list order.
    QList<Ec2Row> selectedRows() const;
    const std::optional<QString> &note() const { return m_note; }
    Width width() const { return m_width; }

    // Opens the terminal for the row's host, asking for the connection info first when it has none.
    void connectRow(const Ec2Row &row);
    // Opens SSH for this machine's address on the instance, or closes the opening it has.
    void toggleMyIp(const Ec2Row &row);
    void showInfo(const Ec2Row &row);
    void batchEdit();

    // Parts for tests.
    EmptyState *emptyState() const { return m_empty; }
    ec2tab::Sidebar *sidebar() const { return m_sidebar; }
    TermTextInput *searchField() const { return m_search; }
    TermButton *refreshButton() const { return m_refresh; }
    StyledText *refreshedLine() const { return m_refreshed; }
    TermNote *errorNote() const { return m_errors; }
    TermNote *infoNote() const { return m_info; }
    // The centred text in place of the list, or null while the list shows.
    StyledText *listMessage() const { return m_message; }
    QList<ec2tab::Row *> rowViews() const;
    ec2tab::Row *rowView(const QString &instanceId) const;
    ec2tab::Header *header() const { return m_header; }
    QWidget *selectionBar() const { return m_bar; }
    // The account headings now shown, by their text.
    QStringList accountHeadings() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void rebuildList();
    void applySelection();
    void setNote(std::optional<QString> note);
    void refreshBook();
    void tick();
    bool showsRow(const QString &instanceId) const;
    void openMyIp(const Ec2Row &row, std::optional<QString> groupId);
    Width widthFor(int listWidth) const;

    const ShellContext &m_context;
    std::function<void()> m_toAccounts;
    Clock &m_clock;
    std::optional<QString> m_account;
    std::optional<QString> m_region;
    QString m_query;
    QSet<QString> m_selected;
    std::optional<QString> m_note;
    QList<Ec2Row> m_rows;
    Width m_width = Width::medium;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    std::unique_ptr<ClockTimer> m_timer;

    QStackedLayout *m_stack = nullptr;
    EmptyState *m_empty = nullptr;
    QWidget *m_body = nullptr;
    ec2tab::Sidebar *m_sidebar = nullptr;
    TermTextInput *m_search = nullptr;
    StyledText *m_refreshed = nullptr;
    TermButton *m_refresh = nullptr;
    TermNote *m_errors = nullptr;
    QWidget *m_infoRow = nullptr;
    TermNote *m_info = nullptr;
    QScrollArea *m_sideScroll = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_list;
    // Parts of the current list; replaced with it.
    QWidget *m_bar = nullptr;
    ec2tab::Header *m_header = nullptr;
    StyledText *m_message = nullptr;
};

} // namespace vt
