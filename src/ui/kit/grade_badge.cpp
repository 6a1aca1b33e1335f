/*
 * Draws a server grade as a pill or a thin bar, either as a widget or straight into another view's
 * painter. The pill widget measures with gradeBadgeWidth and paints with paintGradeBadge, the same
 * functions row-painting views call, so both look alike. In compact form the widget paints nothing
 * itself and leaves the bar to a GradeBar child. Text is looked up when needed rather than stored,
 * so it follows the grade and the catalogue.
 */
#include "ui/kit/grade_badge.h"

#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/kit_accessibility.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

// Measuring and painting must share this style or the label would not fit its pill. Measuring
// passes black because colour has no effect on text width.
TextStyle badgeStyle(const QColor &color)
{
    TextStyle s = kestrowTextIn(color, 12, false, 500);
    s.height = 1.35;
    return s;
}

class GradeBadgeAccessible : public QAccessibleWidget
{
public:
    explicit GradeBadgeAccessible(GradeBadge *badge)
        : QAccessibleWidget(badge, QAccessible::StaticText)
    {
    }
    // The name is read from the badge on each query, so a changed grade needs no copy updated
    // here.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const GradeBadge *>(widget())->label();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *gradeBadgeAccessible(const QString &, QObject *object)
{
    // Returning null for other objects lets Qt go on to the next accessibility factory.
    if (auto *widget = qobject_cast<GradeBadge *>(object))
        return new GradeBadgeAccessible(widget);
    return nullptr;
}

} // namespace

QString gradeLabel(const AppLocalizations &l10n, ServerGrade grade)
{
    // There is no default case, so a compiler can warn when a new grade is not handled; until it
    // is, such a grade would read as development.
    switch (grade) {
    case ServerGrade::production:
        return l10n.gradeProduction();
    case ServerGrade::staging:
        return l10n.gradeStaging();
    case ServerGrade::development:
        break;
    }
    return l10n.gradeDevelopment();
}

QColor gradeBackgroundIn(const Sem &sem, ServerGrade grade)
{
    switch (grade) {
    case ServerGrade::production:
        return sem.dangerBg;
    case ServerGrade::staging:
        return sem.warnBg;
    case ServerGrade::development:
        break;
    }
    return sem.okBg;
}

qreal gradeBadgeWidth(const QString &label)
{
    // Rounded up so the text is not cut, then 8 of padding on each side: a label 25.3 wide gives
    // 26 + 16 = 42.
    return std::ceil(QFontMetricsF(badgeStyle(Qt::black).font()).horizontalAdvance(label)) + 16;
}

void paintGradeBadge(QPainter &p, const QRectF &box, ServerGrade grade, const QString &label, bool compact,
                     const Sem &sem)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (compact) {
        p.setPen(Qt::NoPen);
        p.setBrush(gradeColorIn(sem, grade));
        p.drawRoundedRect(QRectF(box.left(), box.center().y() - 6, 3, 12), 2, 2);
    } else {
        paintRoundedBox(p, box, 10, gradeBackgroundIn(sem, grade), QColor());
        // The 8 here is the left half of the 16 added in gradeBadgeWidth.
        drawTextLine(p, badgeStyle(gradeColorIn(sem, grade)), box.left() + 8, box.center().y(), label);
    }
    p.restore();
}

GradeBadge::GradeBadge(ServerGrade grade, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_grade(grade)
    , m_compact(compact)
{
    ensureAccessible(gradeBadgeAccessible);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (compact) {
        m_bar = new GradeBar(grade, 12, this);
        // Mouse events pass through the bar to the badge, which it covers completely.
        m_bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(3, 12);
    }
}

void GradeBadge::setGrade(ServerGrade grade)
{
    m_grade = grade;
    if (m_bar)
        m_bar->setGrade(grade);
    // A different label can change the pill's width, so the parent layout has to ask again.
    updateGeometry();
    update();
}

QString GradeBadge::label() const
{
    return gradeLabel(AppLocalizations::of(this), m_grade);
}

QSize GradeBadge::sizeHint() const
{
    if (m_compact)
        return {3, 12};
    const TextStyle s = badgeStyle(Qt::black);
    // A layout may ask for the size before the badge sits below a catalogue; the width is then
    // just the padding.
    const QString text = AppLocalizations::tryOf(this) ? label() : QString();
    // For size 12 the line is 12 * 1.35 = 16.2, rounded to 16, plus 2 above and below: 20, twice
    // the corner radius, so the ends are full half circles.
    return {int(gradeBadgeWidth(text)), int(std::lround(s.size * s.height)) + 4};
}

bool GradeBadge::event(QEvent *e)
{
    // The pill's width follows the catalogue above it.
    if (e->type() == QEvent::ParentChange)
        updateGeometry();
    return QWidget::event(e);
}

void GradeBadge::paintEvent(QPaintEvent *)
{
    if (m_compact)
        return;
    QPainter p(this);
    paintGradeBadge(p, QRectF(rect()), m_grade, label(), false, Tokens::c(this));
}

} // namespace vt
