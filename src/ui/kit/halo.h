#pragma once

#include <QPointer>
#include <QWidget>

namespace vt {

// A solid ring `width` wide around a widget's rounded box, outside the widget. A widget cannot
// paint beyond itself and a form's wrapper is often exactly as wide as its field, so the ring is a
// see-through widget of its own in the nearest ancestor with room for it (never beyond a scroll
// area's viewport or the window), raised above its siblings like a ring drawn over them. It
// follows the widget's moves, resizes and visibility while it lives; the owner deletes it. Takes no
// input. UI thread.
class Halo : public QWidget
{
    Q_OBJECT
public:
    Halo(QWidget *target, qreal width, qreal radius);
    ~Halo() override;

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    qreal m_width;
    qreal m_radius;
    QColor m_color;
};

} // namespace vt
