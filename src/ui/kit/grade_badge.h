#pragma once

class QPainter;

#include "domain/models/server_grade.h"

#include <QWidget>

namespace vt {

class AppLocalizations;
class GradeBar;
struct Sem;

// "운영", "스테이징", "개발" from the catalogue. (`gradeColorIn` gives the grade's colour.)
QString gradeLabel(const AppLocalizations &l10n, ServerGrade grade);
// The soft background of a grade's badge: `dangerBg`, `warnBg`, `okBg`.
QColor gradeBackgroundIn(const Sem &sem, ServerGrade grade);
// The badge as `GradeBadge` draws it, for views that paint their rows: the pill's width for a
// label, and the badge in `box` (compact: the 3 by 12 bar at the box's left, centred vertically).
qreal gradeBadgeWidth(const QString &label);
void paintGradeBadge(QPainter &p, const QRectF &box, ServerGrade grade, const QString &label, bool compact,
                     const Sem &sem);

// A server grade by colour. Compact: the 3 by 12 grade bar alone, read by accessibility as the
// grade's label (beside host names, in dialog heads). Otherwise a pill (radius 10, 8/2 of inner
// space) in the grade's soft background holding its label in size 12, medium, in its colour
// (host and instance rows). The label comes from the catalogue above the badge. UI thread.
class GradeBadge : public QWidget
{
    Q_OBJECT
public:
    explicit GradeBadge(ServerGrade grade, bool compact = false, QWidget *parent = nullptr);

    void setGrade(ServerGrade grade);
    ServerGrade grade() const { return m_grade; }
    bool isCompact() const { return m_compact; }
    // The grade's label from the catalogue above the badge.
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    ServerGrade m_grade;
    bool m_compact;
    GradeBar *m_bar = nullptr;
};

} // namespace vt
