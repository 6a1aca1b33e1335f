/*
 * Paints a session's status as a coloured dot that blinks while connecting. `setSession` moves the
 * `changed` connection to the new session, and each change leads to `refresh`, which reads the
 * status and starts or stops the animation. The animation itself only asks for repaints;
 * `paintEvent` fetches the current value through `opacity`.
 */
#include "features/terminal/pane_status_dot.h"

#include "app/terminal/terminal_session.h"
#include "l10n/app_localizations.h"
#include "ui/theme/term_theme.h"

#include <QPainter>

namespace vt {

PaneStatusDot::PaneStatusDot(TerminalSession *session, int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("paneStatusDot"));
    setFixedSize(size, size);
    m_blink.setDuration(2 * halfPeriod);
    m_blink.setKeyValueAt(0, 1.0);
    // One loop lasts 1400 ms: full at 0, 0.3 at 700 and full again at 1400. Equal ends let the
    // endless loop restart without a jump.
    m_blink.setKeyValueAt(0.5, dimmest);
    m_blink.setKeyValueAt(1, 1.0);
    m_blink.setLoopCount(-1);
    connect(&m_blink, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setSession(session);
}

void PaneStatusDot::setSession(TerminalSession *session)
{
    // Without this a former session would go on refreshing the dot. On the first call the
    // connection is empty and nothing happens.
    disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &TerminalSession::changed, this, &PaneStatusDot::refresh);
    refresh();
}

void PaneStatusDot::refresh()
{
    m_status = paneStatus(m_session.data());
    if (const AppLocalizations *l10n = AppLocalizations::tryOf(this))
        setAccessibleName(paneStatusLabel(m_status, *l10n));
    if (m_status == PaneStatus::connecting) {
        if (m_blink.state() != QAbstractAnimation::Running)
            m_blink.start();
    } else {
        m_blink.stop();
    }
    update();
}

qreal PaneStatusDot::opacity() const
{
    // A stopped animation keeps its last value, which could leave a connected dot half faded.
    if (m_blink.state() != QAbstractAnimation::Running)
        return 1.0;
    return m_blink.currentValue().toReal();
}

void PaneStatusDot::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QColor color = sem.muted;
    switch (m_status) {
    case PaneStatus::connected:
        color = sem.ok;
        break;
    case PaneStatus::connecting:
        color = sem.warn;
        break;
    case PaneStatus::broken:
        color = sem.danger;
        break;
    case PaneStatus::ended:
        break;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(rect()));
}

} // namespace vt
