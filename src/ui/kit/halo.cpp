#include "ui/kit/halo.h"

#include "ui/theme/painting.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

bool isViewport(const QWidget *w)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
    return area && area->viewport() == w;
}

// The nearest ancestor of `target` whose rectangle holds the target grown by `reach`, stopping at
// a window or a scroll area's viewport, which clip for good reason.
QWidget *hostFor(QWidget *target, int reach)
{
    QWidget *host = target->parentWidget();
    while (host && !host->isWindow() && !isViewport(host)) {
        const QRect r(target->mapTo(host, QPoint(0, 0)), target->size());
        if (host->rect().contains(r.adjusted(-reach, -reach, reach, reach)))
            break;
        host = host->parentWidget();
    }
    return host;
}

} // namespace

Halo::Halo(QWidget *target, qreal width, qreal radius)
    : QWidget(hostFor(target, int(std::ceil(width))))
    , m_target(target)
    , m_width(width)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("halo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The target and every widget between it and the host move the ring.
    for (QWidget *w = target; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << w;
    }
    place();
    raise();
}

Halo::~Halo()
{
    for (const QPointer<QWidget> &w : m_watched) {
        if (w)
            w->removeEventFilter(this);
    }
}

void Halo::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Halo::place()
{
    if (!m_target || !parentWidget())
        return;
    const int reach = int(std::ceil(m_width));
    const QRect r(m_target->mapTo(parentWidget(), QPoint(0, 0)), m_target->size());
    setGeometry(r.adjusted(-reach, -reach, reach, reach));
    setVisible(m_target->isVisibleTo(parentWidget()));
}

bool Halo::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void Halo::paintEvent(QPaintEvent *)
{
    if (!m_target || !m_color.isValid() || m_color.alpha() == 0)
        return;
    QPainter p(this);
    const int reach = int(std::ceil(m_width));
    const QRectF box = QRectF(rect()).adjusted(reach - m_width, reach - m_width, m_width - reach, m_width - reach);
    // Outer edge minus the target's box: the ring never covers the target.
    paintRoundedBox(p, box, m_radius + m_width, QColor(), m_color, m_width);
}

} // namespace vt
