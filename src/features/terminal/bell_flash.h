#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vt {

class TerminalSession;

// A layer over a session's view that flashes once per bell: the theme's main text colour rising to
// `peakOpacity` halfway through `duration` and falling back to nothing. It follows the bell counter
// of the session it is given (a new session moves the listener) and never takes the pointer.
// Owned by the session view; UI thread.
class BellFlash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int duration = 240; // ms
    static constexpr qreal peakOpacity = 0.14;

    explicit BellFlash(QWidget *parent = nullptr);

    void setSession(TerminalSession *session);
    // The fill's opacity now: 0 while no flash runs.
    qreal opacity() const;
    QVariantAnimation &animation() { return m_animation; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void ring();

    QPointer<TerminalSession> m_session;
    QMetaObject::Connection m_connection;
    QVariantAnimation m_animation;
};

} // namespace vt
