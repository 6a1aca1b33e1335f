#pragma once

#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace vt {

// The turning arc of every busy state: a quarter turn and a bit of `color`, round-capped.
void paintSpinnerArc(QPainter &painter, const QRectF &box, qreal angle, const QColor &color, qreal width);

// A progress spinner on its own (a list or a screen still loading): the arc in `accent`, turning
// once every 0.9 s while the widget is visible. UI thread.
class ProgressSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressSpinner(int size = 22, QWidget *parent = nullptr);

    bool isTurning() const { return m_spin != nullptr; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void updateTurning();

    int m_size;
    QVariantAnimation *m_spin = nullptr;
    qreal m_angle = 0;
};

} // namespace vt
