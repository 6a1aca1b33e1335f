#include "features/logs/date_range_dialog.h"

#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace vt {

namespace {

QString dayText(QDate day)
{
    return QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day());
}

// The calendar in the theme's colours; the style sheet reaches the parts QCalendarWidget builds.
class ThemedCalendar : public QCalendarWidget
{
public:
    explicit ThemedCalendar(std::function<void()> restyle, QWidget *parent)
        : QCalendarWidget(parent)
        , m_restyle(std::move(restyle))
    {
    }

protected:
    void changeEvent(QEvent *e) override
    {
        QCalendarWidget::changeEvent(e);
        if (e->type() == QEvent::PaletteChange && m_restyle)
            m_restyle();
    }

private:
    std::function<void()> m_restyle;
};

} // namespace

QIcon sideChevron(bool forward, const QColor &color)
{
    QPixmap pixmap(QSize(32, 32));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    p.rotate(forward ? -90 : 90);
    paintKitIcon(p, KitIcon::chevron, QRectF(-16, -16, 32, 32), color);
    p.end();
    return QIcon(pixmap);
}

QString dayRangeLabel(const DayRange &range)
{
    if (range.first == range.last)
        return dayText(range.first);
    return dayText(range.first) + QStringLiteral(" ~ ") + dayText(range.last);
}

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

    m_calendar = new ThemedCalendar([this] { applyLook(); }, content());
    m_calendar->setObjectName(QStringLiteral("dateRangeCalendar"));
    m_calendar->setDateRange(m_earliest, m_latest);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setMinimumSize(360, 280);
    m_calendar->setSelectedDate(m_range.last);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangeDialog::click);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate) { apply(); });
    column->addWidget(m_calendar);
    mark();
}

void DateRangeDialog::showEvent(QShowEvent *e)
{
    TermDialog::showEvent(e);
    // The theme is known once the dialog sits in its route.
    applyLook();
}

QString DateRangeDialog::label() const
{
    return dayRangeLabel(m_range);
}

void DateRangeDialog::click(QDate day)
{
    if (!day.isValid() || day < m_earliest || day > m_latest)
        return;
    if (!m_pickingLast) {
        m_range = {day, day};
        m_pickingLast = true;
    } else {
        m_range = day < m_range.first ? DayRange{day, m_range.first} : DayRange{m_range.first, day};
        m_pickingLast = false;
    }
    mark();
}

void DateRangeDialog::apply()
{
    DialogRoute::pop(this, QVariantList{m_range.first, m_range.last});
}

std::optional<DayRange> DateRangeDialog::rangeOf(const QVariant &result)
{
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
    for (QDate d = m_range.first; d.isValid() && d <= m_range.last; d = d.addDays(1))
        m_calendar->setDateTextFormat(d, inside);
    QTextCharFormat end = inside;
    end.setBackground(sem.accent);
    end.setForeground(sem.onAccent);
    end.setFontWeight(QFont::DemiBold);
    m_calendar->setDateTextFormat(m_range.first, end);
    m_calendar->setDateTextFormat(m_range.last, end);
}

void DateRangeDialog::applyLook()
{
    if (!m_calendar || !isVisible())
        return;
    const Sem &sem = Tokens::c(this);
    m_calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                       "QCalendarWidget QToolButton { color: %2; background: transparent; border: none;"
                       " padding: 4px 8px; font-weight: 600; }"
                       "QCalendarWidget QToolButton:hover { background: %3; border-radius: 6px; }"
                       "QCalendarWidget QAbstractItemView { background: %1; color: %2; selection-background-color: %4;"
                       " selection-color: %5; outline: 0; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %6; }"
                       "QCalendarWidget QSpinBox { color: %2; background: %1; }")
                           .arg(sem.surface.name(), sem.text.name(), sem.hover.name(), sem.accent.name(),
                                sem.onAccent.name(), sem.faint.name()));
    // The month arrows as the kit's chevron, in the theme's colour.
    for (const auto &[name, forward] :
         {std::pair{"qt_calendar_prevmonth", false}, std::pair{"qt_calendar_nextmonth", true}}) {
        auto *button = m_calendar->findChild<QToolButton *>(QLatin1String(name));
        if (!button)
            continue;
        button->setIcon(sideChevron(forward, sem.textSub));
        button->setIconSize(QSize(16, 16));
    }
    QTextCharFormat weekend;
    weekend.setForeground(sem.textSub);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat head;
    head.setForeground(sem.muted);
    head.setBackground(sem.surface);
    m_calendar->setHeaderTextFormat(head);
    mark();
}

QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget *host, QDate earliest, QDate latest, DayRange initial)
{
    auto *dialog = new DateRangeDialog(AppLocalizations::of(host), earliest, latest, initial);
    auto showing = showTermDialog(host, dialog);
    const QVariant result = co_await showing;
    co_return DateRangeDialog::rangeOf(result);
}

} // namespace vt
