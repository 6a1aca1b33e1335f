#pragma once

#include <QWidget>

#include <functional>

class QPainter;
class QVariantAnimation;

namespace vt {

// The turning arc of every busy state: a quarter turn and a bit of `color`, round-capped.
void paintSpinnerArc(QPainter &painter, const QRectF &box, qreal angle, const QColor &color, qreal width);

// The turning of every spinner: once every 0.9 s, looping, `onAngle` getting the angle in
// degrees. Owned by `owner`; started.
QVariantAnimation *startTurning(QObject *owner, std::function<void(qreal)> onAngle);

// A progress spinner on its own (a list or a screen still loading): the arc in `accent`, over a
// `fill` ring when `track` is set, turning once every 0.9 s while the widget is visible. UI thread.
class ProgressSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressSpinner(int size = 22, QWidget *parent = nullptr, bool track = false);

    bool isTurning() const { return m_spin != nullptr; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void updateTurning();

    int m_size;
    bool m_track;
    QVariantAnimation *m_spin = nullptr;
    qreal m_angle = 0;
};

} // namespace vt
