/*
 * Lets the user pick a span of whole days on a calendar and hands it back as a dialog result.
 * Clicks change one stored span, and each change redraws the label and the calendar's marking from
 * it. Applying pops the dialog with the two dates in a variant list, which the static reader turns
 * back into a span or none. The coroutine at the end builds the dialog, waits for it to close and
 * reads that result.
 */
#include "features/logs/date_range_dialog.h"

#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/themed_calendar.h"
#include "ui/theme/term_theme.h"

#include <QTextCharFormat>
#include <QVBoxLayout>

namespace vt {

namespace {

QString dayText(QDate day)
{
    return QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day());
}

} // namespace

// The year is left out on both sides, so a span over New Year reads "12/30 ~ 1/2".
QString dayRangeLabel(const DayRange &range)
{
    if (range.first == range.last)
        return dayText(range.first);
    return dayText(range.first) + QStringLiteral(" ~ ") + dayText(range.last);
}

// The button callbacks capture `this` while the base class is still being built; they use the
// members only when pressed, once construction is over.
DateRangeDialog::DateRangeDialog(const AppLocalizations &l10n, QDate earliest, QDate latest, DayRange initial,
                                 QWidget *parent)
    : TermDialog(
        l10n.logsRangeTitle(),
        Options{.actions = {new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}),
                            new TermButton(l10n.logsRangeApply(), {.onPressed = [this] { apply(); }, .primary = true})},
                .content = new QWidget,
                .maxWidth = 420},
        parent)
    , m_earliest(earliest)
    , m_latest(latest)
    , m_range(initial)
{
    setObjectName(QStringLiteral("dateRangeDialog"));
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *hint = new StyledText(l10n.logsRangeHint(), content());
    hint->size(12).role(&Sem::muted).wrap();
    column->addWidget(hint);
    m_label = new StyledText(QString(), content());
    m_label->size(15).weight(600);
    m_label->setObjectName(QStringLiteral("dateRangeLabel"));
    column->addWidget(m_label);

    auto *calendar = new ThemedCalendar(content());
    m_calendar = calendar;
    m_calendar->setObjectName(QStringLiteral("dateRangeCalendar"));
    m_calendar->setDateRange(m_earliest, m_latest);
    m_calendar->setSelectedDate(m_range.last);
    // The theme's look resets the day formats; the span is marked again over it.
    connect(calendar, &ThemedCalendar::restyled, this, &DateRangeDialog::mark);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangeDialog::click);
    // Return or a double-click on a day closes with the span as it stands at that moment.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate) { apply(); });
    column->addWidget(m_calendar);
    // The dialog is not visible yet, so this sets only the label; the days are coloured by a later
    // mark().
    mark();
}

QString DateRangeDialog::label() const
{
    return dayRangeLabel(m_range);
}

// Alternates between two steps, told apart by m_pickingLast. Clicking 9 March gives 3/9 alone,
// then 4 March gives 3/4 ~ 3/9, and a third click starts over.
void DateRangeDialog::click(QDate day)
{
    if (!day.isValid() || day < m_earliest || day > m_latest)
        return;
    if (!m_pickingLast) {
        // One click already makes a complete one-day span, so applying before the second click
        // gives that day.
        m_range = {day, day};
        m_pickingLast = true;
    } else {
        // An earlier second day becomes the first one, which keeps first ≤ last for mark() and
        // rangeOf().
        m_range = day < m_range.first ? DayRange{day, m_range.first} : DayRange{m_range.first, day};
        m_pickingLast = false;
    }
    mark();
}

void DateRangeDialog::apply()
{
    // rangeOf() reads these by position: first day, then last day.
    DialogRoute::pop(this, QVariantList{m_range.first, m_range.last});
}

std::optional<DayRange> DateRangeDialog::rangeOf(const QVariant &result)
{
    // A dialog closed without a result gives an empty list here, which the size check turns into
    // none.
    const QVariantList days = result.toList();
    if (days.size() != 2)
        return std::nullopt;
    const QDate first = days[0].toDate();
    const QDate last = days[1].toDate();
    if (!first.isValid() || !last.isValid() || last < first)
        return std::nullopt;
    return DayRange{first, last};
}

void DateRangeDialog::mark()
{
    m_label->setText(label());
    if (!isVisible())
        return; // drawn on showing
    const Sem &sem = Tokens::c(this);
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat()); // clears every day's marking
    QTextCharFormat inside;
    inside.setBackground(sem.accentBg);
    inside.setForeground(sem.accentStrong);
    // The validity check also ends the loop: an invalid first day sorts before the last one, and
    // adding a day to it leaves it invalid.
    for (QDate d = m_range.first; d.isValid() && d <= m_range.last; d = d.addDays(1))
        m_calendar->setDateTextFormat(d, inside);
    QTextCharFormat end = inside;
    end.setBackground(sem.accent);
    end.setForeground(sem.onAccent);
    end.setFontWeight(QFont::DemiBold);
    // The ends are painted after the inside, replacing its format on those days; a one-day span
    // gets the same format twice.
    m_calendar->setDateTextFormat(m_range.first, end);
    m_calendar->setDateTextFormat(m_range.last, end);
}

QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget *host, QDate earliest, QDate latest, DayRange initial)
{
    auto *dialog = new DateRangeDialog(AppLocalizations::of(host), earliest, latest, initial);
    auto showing = showTermDialog(host, dialog);
    const QVariant result = co_await showing;
    co_return DateRangeDialog::rangeOf(result);
}

} // namespace vt
