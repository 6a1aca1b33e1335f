#pragma once

#include "app/terminal/pane_status.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vt {

class TerminalSession;

// The status of a pane's session as a dot for tabs and session lists: success while connected,
// warning while connecting (blinking between `dimmest` and full opacity, `halfPeriod` each way,
// without end), danger when broken, muted when ended. Read by accessibility as the status label.
// Follows the session it is given; UI thread.
class PaneStatusDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int halfPeriod = 700; // ms
    static constexpr qreal dimmest = 0.3;

    explicit PaneStatusDot(TerminalSession *session, int size = 8, QWidget *parent = nullptr);

    void setSession(TerminalSession *session);
    PaneStatus status() const { return m_status; }
    qreal opacity() const;
    QVariantAnimation &blink() { return m_blink; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    QPointer<TerminalSession> m_session;
    QMetaObject::Connection m_connection;
    int m_size;
    PaneStatus m_status = PaneStatus::ended;
    QVariantAnimation m_blink;
};

} // namespace vt
