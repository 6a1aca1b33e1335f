#pragma once

#include "domain/models/server_grade.h"

#include <QWidget>

namespace vt {

// A child with a 2-pixel bar in its grade's colour across its top edge, inset on the left and the
// right and rounded by 1; read by accessibility as the grade's label. Pane headers use inset 0,
// tab chips 6. Takes the child over. UI thread.
class GradeTopLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 2;

    GradeTopLine(ServerGrade grade, QWidget *child, int inset, QWidget *parent = nullptr);

    ServerGrade grade() const { return m_grade; }
    void setGrade(ServerGrade grade);
    QWidget *child() const { return m_child; }
    QRect barRect() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    class Bar;
    void refresh();

    ServerGrade m_grade;
    QWidget *m_child;
    int m_inset;
    Bar *m_bar;
};

} // namespace vt
