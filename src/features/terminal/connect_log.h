#pragma once

#include "ui/theme/terminal_look.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vt {

class AppLocalizations;
class Clock;
class ClockTimer;
class TerminalSession;
struct ConnectLogEntry;

// The steps of a session's connect attempt, one row each: the seconds since the attempt began,
// then what happened. The last row counts the seconds it has been waiting (from 2 s on) while the
// session connects, and marks where the attempt stopped once it ended. Redraws every 500 ms while
// connecting, on the clock it is given. Takes no space without entries. UI thread.
class ConnectLog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 520;
    static constexpr int timeColumn = 52;

    ConnectLog(Clock &clock, const TerminalLook &look, QWidget *parent = nullptr);
    ~ConnectLog() override;

    void setSession(TerminalSession *session);
    void setLook(const TerminalLook &look);

    // The rows as shown, without the time column: the step's text and the last row's suffix.
    QStringList rowTexts() const;
    // "0.4s".
    static QString secondsSince(qint64 micros);
    static QString stepText(const ConnectLogEntry &entry, const AppLocalizations &l10n);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    enum class Suffix { none, waiting, stopped };
    Suffix suffix(qint64 *seconds) const;
    QString suffixText(Suffix suffix, qint64 seconds, const AppLocalizations &l10n) const;
    bool empty() const;
    int rowHeight() const;
    void follow();
    void tick();

    Clock &m_clock;
    TerminalLook m_look;
    QPointer<TerminalSession> m_session;
    QMetaObject::Connection m_connection;
    std::unique_ptr<ClockTimer> m_timer;
    std::unique_ptr<ClockTimer> m_spent;
};

} // namespace vt
