#pragma once
// The lines of the logs screen and how one is drawn as a row.

#include "domain/models/instant.h"
#include "domain/models/log_events_result.h"
#include "domain/models/server_grade.h"
#include "domain/models/work_log_event.h"
#include "features/logs/date_range_dialog.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Clock;
class ClockTimer;
class EmptyState;
class GradeBadge;
class StyledText;
class TermButton;
class TermFieldPickerBase;
class TermTextInput;
class WorkLogBook;
struct ShellContext;
template<typename T>
class TermFieldPicker;

// One line of the logs table: the events of one work request, or one single event. Immutable.
class LogLine
{
public:
    // None when the line has no events (the service grouped rows none of which could be opened).
    static std::optional<LogLine> from(LogLineEvents line);

    // Newest first; never empty.
    const std::vector<WorkLogEvent> &events() const { return m_events; }
    // The first agent among the events; the first event's actor when no agent acted.
    const WorkLogActor &actor() const { return m_actor; }
    const std::optional<QString> &workRequest() const { return m_workRequest; }

    const WorkLogEvent &head() const { return m_events.front(); }
    Instant first() const { return m_events.back().occurredAt; }
    Instant last() const { return m_events.front().occurredAt; }
    const std::optional<QString> &hostName() const { return m_events.back().hostName; }
    const std::optional<QString> &hostId() const { return m_events.back().hostId; }
    const std::optional<QString> &requestId() const { return head().requestId; }
    bool isWork() const;

private:
    LogLine() = default;
    std::vector<WorkLogEvent> m_events;
    WorkLogActor m_actor;
    std::optional<QString> m_workRequest;
};

// True when an event of the line's actor kind (agent or person) was made on another machine.
bool fromOtherMachine(const LogLine &line, const WorkLogBook &book);
// The same with the book's test of one event.
bool fromOtherMachine(const LogLine &line, const std::function<bool(const WorkLogEvent &)> &otherMachine);

// The five cells of a row as text.
struct LogRowTexts {
    QString time;
    QString who;
    bool whoIsAi = false;
    QString whoOtherMachine; // " · 다른 기기" or empty
    QString host;
    QString what;
    QString whatCommand; // the end of `what` drawn in the terminal font
    QString result;
};
LogRowTexts logRowTexts(const AppLocalizations &l10n, const LogLine &line, bool otherMachine, Instant now);

// One line drawn as a row of time, who, host, what and result, each cut to one line. With an open
// action the whole row shows the pointing hand, takes the hover background and opens on a click.
// UI thread.
class LogRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int timeWidth = 118;
    static constexpr int whoWidth = 150;
    static constexpr int hostWidth = 170;
    static constexpr int resultWidth = 220;

    LogRow(const AppLocalizations &l10n, const LogLine &line, bool otherMachine, Instant now,
           std::optional<ServerGrade> grade, std::function<void()> open = {}, QWidget *parent = nullptr);

    const LogRowTexts &texts() const { return m_texts; }
    GradeBadge *gradeBar() const { return m_grade; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    LogRowTexts m_texts;
    std::function<void()> m_open;
    GradeBadge *m_grade = nullptr;
    bool m_hovered = false;
};

// Whose events the logs page lists.
enum class LogWho { all, ai, me };
// The time filter of the logs page; `custom` is a picked span of days.
enum class LogPeriod { today, week, month, all, custom };

// The book's filter for the page's choices, days in local time and `now`'s day as today: "7일"
// reaches back six days from today's midnight, "30일" 29, a span from its first day's midnight to
// the midnight after its last; "전체 기간" and a span not yet picked have no bound.
LogFilter logFilterFor(LogPeriod period, const std::optional<DayRange> &range, const std::optional<QString> &hostId,
                       LogWho who, const QString &text, Instant now);

// The "/logs" screen: the audit log of every machine of the account, 50 lines a page, filtered by
// words, host, who and period, with this machine's unsent events on the first page. It reloads the
// page being read whenever the book's revision moves; only the newest of overlapping loads may
// change what it shows. A line opens its work request's story or its session's recorded output.
// UI thread.
class LogsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pageSize = 50;
    static constexpr std::chrono::milliseconds searchDelay{400};

    // `request`: a work request whose story opens over the page after its first frame.
    LogsPage(const ShellContext &context, std::optional<QString> request, Clock &clock, QWidget *parent = nullptr);
    ~LogsPage() override;

    // The work request the page was opened for.
    const std::optional<QString> &request() const { return m_request; }
    int page() const { return m_page; }
    const std::vector<std::optional<QString>> &cursors() const { return m_cursors; }
    std::optional<QString> hostFilter() const { return m_host; }
    LogWho who() const { return m_who; }
    LogPeriod period() const { return m_period; }
    const std::optional<DayRange> &range() const { return m_range; }
    bool isLoading() const { return m_loading; }
    bool isSyncing() const { return m_syncing; }
    bool hasError() const { return m_error; }
    bool hasResult() const { return m_result.has_value(); }
    // The lines shown, unsent ones first on the first page.
    const std::vector<LogLine> &lines() const { return m_lines; }
    // The whole screen is the empty state "기록이 없어요".
    bool isWholeEmpty() const;
    // The title of the table body's empty state, empty while rows or nothing show.
    QString bodyNotice() const;
    // The pager's range text, empty while the pager is hidden.
    QString pagerText() const;
    // The warning lines under the table, in order.
    QStringList statusLines() const;
    // The rows built so far (they are built as they scroll into view).
    QList<LogRow *> rows() const;
    // The filter the next load sends.
    LogFilter filter() const;

    TermTextInput *searchField() const { return m_search; }
    TermFieldPickerBase *hostPicker() const;
    TermFieldPickerBase *whoPicker() const;
    TermFieldPickerBase *periodPicker() const;
    TermButton *refreshButton() const { return m_refresh; }
    TermButton *previousButton() const { return m_previous; }
    TermButton *nextButton() const { return m_next; }

    void chooseHost(const std::optional<QString> &hostId);
    void chooseWho(LogWho who);
    // `custom` opens the date range picker first.
    void choosePeriod(LogPeriod period);
    // "새로고침": uploads now, then reloads the current page.
    void refresh();
    // Opens line `index` the way a click on its row does.
    void openLine(int index);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildContent();
    void changed(bool keepPage = false);
    void load();
    void bookChanged();
    void searchEdited();
    void applySearch();
    void pickRange();
    void goToPage(int page);
    void rebuildLines();
    void fillRows();
    void render();
    void refreshHostOptions();
    std::function<void()> openerOf(const LogLine &line);
    WorkLogBook *book() const;

    const ShellContext &m_context;
    Clock &m_clock;
    std::optional<QString> m_request;

    std::unique_ptr<ClockTimer> m_debounce;
    std::optional<QString> m_host;
    LogWho m_who = LogWho::all;
    LogPeriod m_period = LogPeriod::today;
    std::optional<DayRange> m_range;
    int m_page = 0;
    std::vector<std::optional<QString>> m_cursors{std::nullopt};
    std::optional<LogLinesResult> m_result;
    bool m_error = false;
    bool m_loading = false;
    bool m_syncing = false;
    bool m_noLogsAtAll = false;
    int m_generation = 0;
    std::int64_t m_lastRevision = -1;
    std::vector<LogLine> m_lines;
    int m_unsentLines = 0;

    QVBoxLayout *m_outer = nullptr;
    EmptyState *m_wholeEmpty = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    TermTextInput *m_search = nullptr;
    TermFieldPicker<std::optional<QString>> *m_hostPicker = nullptr;
    TermFieldPicker<LogWho> *m_whoPicker = nullptr;
    TermFieldPicker<LogPeriod> *m_periodPicker = nullptr;
    TermButton *m_refresh = nullptr;
    QWidget *m_strip = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rowsColumn = nullptr;
    QList<LogRow *> m_rows;
    EmptyState *m_errorState = nullptr;
    EmptyState *m_noMatch = nullptr;
    QWidget *m_pager = nullptr;
    StyledText *m_pagerText = nullptr;
    TermButton *m_previous = nullptr;
    TermButton *m_next = nullptr;
    StyledText *m_unreachable = nullptr;
    StyledText *m_pending = nullptr;
};

} // namespace vt
