#pragma once

#include "ui/kit/term_dialog.h"
#include "ui/kit/themed_calendar.h"

#include <QColor>
#include <QDate>
#include <QIcon>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QCalendarWidget;

namespace vt {

class AppLocalizations;
class StyledText;

// A span of whole days, both ends included, first ≤ last.
struct DayRange {
    QDate first;
    QDate last;
    friend bool operator==(const DayRange &, const DayRange &) = default;
};

// "3/4" for one day, else "3/4 ~ 3/9"; months and days without leading zeros.
QString dayRangeLabel(const DayRange &range);

// Picks a span of days on a month calendar between `earliest` and `latest`: the first click sets
// the first day, the next one the last (in either order); a third starts again. Opens showing
// `initial`. Closing with "이 기간 보기" gives the span; "취소", Escape or the barrier give none.
// UI thread.
class DateRangeDialog : public TermDialog
{
    Q_OBJECT
public:
    DateRangeDialog(const AppLocalizations &l10n, QDate earliest, QDate latest, DayRange initial,
                    QWidget *parent = nullptr);

    const DayRange &range() const { return m_range; }
    // True after the first day of a new span was clicked and before its last.
    bool isPickingLast() const { return m_pickingLast; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QString label() const;

    // A click on `day` (outside the reach: ignored).
    void click(QDate day);
    // Closes with the span shown.
    void apply();

    // The span a closed dialog's result holds; none for no result.
    static std::optional<DayRange> rangeOf(const QVariant &result);

private:
    void mark();

    QDate m_earliest;
    QDate m_latest;
    DayRange m_range;
    bool m_pickingLast = false;
    QCalendarWidget *m_calendar = nullptr;
    StyledText *m_label = nullptr;
};

// Opens the picker over `host`'s window; the picked span or none.
QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget *host, QDate earliest, QDate latest, DayRange initial);

} // namespace vt
