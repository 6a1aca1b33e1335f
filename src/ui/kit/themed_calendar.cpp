/*
 * Colours a QCalendarWidget from the theme through a style sheet, text formats and two replaced
 * arrow icons. Showing the widget and palette changes both lead to applyLook, which does nothing
 * while the calendar is hidden, so a change made then is picked up at the next show. Each full
 * pass ends with restyled, once the weekend and header formats are in place.
 */
#include "ui/kit/themed_calendar.h"

#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextCharFormat>
#include <QToolButton>

namespace vt {

QIcon sideChevron(bool forward, const QColor &color)
{
    QPixmap pixmap(QSize(32, 32));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    // The kit's chevron points down and positive angles turn clockwise, so -90 makes it point
    // right and 90 left. The origin already lies at the centre, which lets the 32-pixel box turn
    // in place.
    p.rotate(forward ? -90 : 90);
    paintKitIcon(p, KitIcon::chevron, QRectF(-16, -16, 32, 32), color);
    p.end();
    return QIcon(pixmap);
}

ThemedCalendar::ThemedCalendar(QWidget *parent)
    : QCalendarWidget(parent)
{
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    setLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
    setFirstDayOfWeek(Qt::Sunday);
    setMinimumSize(360, 280);
}

void ThemedCalendar::showEvent(QShowEvent *e)
{
    QCalendarWidget::showEvent(e);
    applyLook();
}

void ThemedCalendar::changeEvent(QEvent *e)
{
    QCalendarWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        applyLook();
}

void ThemedCalendar::applyLook()
{
    if (!isVisible())
        return;
    const Sem &sem = Tokens::c(this);
    setStyleSheet(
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
        auto *button = findChild<QToolButton *>(QLatin1String(name));
        // The arrows are found by the object names Qt gives its inner buttons; if one is absent,
        // that step is passed over and the rest of the look still applies.
        if (!button)
            continue;
        button->setIcon(sideChevron(forward, sem.textSub));
        button->setIconSize(QSize(16, 16));
    }
    QTextCharFormat weekend;
    weekend.setForeground(sem.textSub);
    setWeekdayTextFormat(Qt::Saturday, weekend);
    setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat head;
    head.setForeground(sem.muted);
    head.setBackground(sem.surface);
    setHeaderTextFormat(head);
    Q_EMIT restyled();
}

} // namespace vt
