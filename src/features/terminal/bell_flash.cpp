/*
 * Fades a colour in and out over a terminal view when its session's bell rings. The bell signal
 * runs ring, which shows the widget and starts the animation; its steps just request repaints,
 * paintEvent takes the strength from opacity, and the end hides the widget.
 */
#include "features/terminal/bell_flash.h"

#include "app/terminal/terminal_session.h"
#include "ui/theme/term_theme.h"

#include <QPainter>

#include <cmath>

namespace vt {

BellFlash::BellFlash(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bellFlash"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Hidden between flashes: over the whole terminal, it would otherwise be painted with every
    // echo and frame under it.
    hide();
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(duration);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] { hide(); });
}

void BellFlash::setSession(TerminalSession *session)
{
    if (session == m_session)
        return;
    // Without this the previous session's bells would keep flashing here. A connection that was
    // never made is ignored.
    disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &TerminalSession::bellCountChanged, this, &BellFlash::ring);
}

void BellFlash::ring()
{
    // A bell during a flash starts it again.
    m_animation.stop();
    show();
    m_animation.start();
}

qreal BellFlash::opacity() const
{
    if (m_animation.state() != QAbstractAnimation::Running)
        return 0;
    const qreal t = qreal(m_animation.currentTime()) / duration;
    // A triangle over t: 60 ms gives t = 0.25 and 0.5 * 0.14 = 0.07, 120 ms the peak.
    return (1 - std::abs(2 * t - 1)) * peakOpacity;
}

void BellFlash::paintEvent(QPaintEvent *)
{
    const qreal alpha = opacity();
    if (alpha <= 0)
        return;
    QPainter p(this);
    QColor fill = Tokens::c(this).text;
    fill.setAlphaF(float(alpha));
    p.fillRect(rect(), fill);
}

} // namespace vt
