/*
 * Wraps a widget and paints a grade-coloured bar over its top edge. The child fills the layout,
 * while the bar stays outside it and is placed by hand on each resize; it reads the grade from its
 * owner when it paints.
 */
#include "features/terminal/grade_top_line.h"

#include "l10n/app_localizations.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vt {

class GradeTopLine::Bar : public QWidget
{
public:
    explicit Bar(GradeTopLine &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gradeColorIn(Tokens::c(this), m_owner.m_grade));
        p.drawRoundedRect(QRectF(rect()), 1, 1);
    }

private:
    GradeTopLine &m_owner;
};

GradeTopLine::GradeTopLine(ServerGrade grade, QWidget *child, int inset, QWidget *parent)
    : QWidget(parent)
    , m_grade(grade)
    , m_child(child)
    , m_inset(inset)
{
    setObjectName(QStringLiteral("gradeTopLine"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child);
    m_bar = new Bar(*this);
    // The bar overlaps the child, so it has to stay above it in the stacking order.
    m_bar->raise();
    refresh();
}

void GradeTopLine::setGrade(ServerGrade grade)
{
    if (grade == m_grade)
        return;
    m_grade = grade;
    refresh();
    m_bar->update();
}

QRect GradeTopLine::barRect() const
{
    // Width 100 with inset 6 gives a bar 88 wide; a widget narrower than both insets gets width 0,
    // not a negative one.
    return {m_inset, 0, std::max(0, width() - 2 * m_inset), barHeight};
}

void GradeTopLine::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_bar->setGeometry(barRect());
    m_bar->raise();
}

void GradeTopLine::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange)
        refresh();
}

void GradeTopLine::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    refresh();
}

void GradeTopLine::refresh()
{
    // Without localizations in reach the name stays as it was; showing or reparenting the widget
    // tries again.
    if (const AppLocalizations *l10n = AppLocalizations::tryOf(this))
        setAccessibleName(gradeLabel(*l10n, m_grade));
}

} // namespace vt
