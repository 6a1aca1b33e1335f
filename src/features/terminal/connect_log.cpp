/*
 * Lists the steps of a session's SSH connect attempt as painted rows and keeps them current while
 * it runs. A session change, the widget being shown and each timer tick all lead to follow(),
 * which asks for a new layout and repaint and decides whether another tick is needed. Painting and
 * rowTexts() read the session's log afresh through the same stepText() and suffix(), so no copy of
 * the rows can go stale. Without a session, log entries or a start time, empty() holds and the
 * widget shrinks to nothing.
 */
#include "features/terminal/connect_log.h"

#include "app/terminal/terminal_session.h"
#include "domain/ports/clock.h"
#include "l10n/app_localizations.h"
#include "ui/theme/fonts.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <chrono>
#include <cmath>

namespace vt {

namespace {

constexpr qreal fontSize = 13;
constexpr qreal lineHeight = 1.6;
constexpr auto refreshEvery = std::chrono::milliseconds(500);

TextStyle logStyle()
{
    TextStyle style;
    style.families = fonts::monoFamilies();
    style.size = fontSize;
    style.height = lineHeight;
    return style;
}

} // namespace

ConnectLog::ConnectLog(Clock &clock, const TerminalLook &look, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_look(look)
{
    setObjectName(QStringLiteral("connectLog"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Defined here because the header only forward-declares ClockTimer, and destroying the unique_ptr
// members needs the full type.
ConnectLog::~ConnectLog() = default;

void ConnectLog::setSession(TerminalSession *session)
{
    if (session == m_session)
        return;
    // The old session must be cut off first, or its changes would go on driving this log.
    disconnect(m_connection);
    m_session = session;
    if (session)
        m_connection = connect(session, &TerminalSession::changed, this, &ConnectLog::follow);
    follow();
}

void ConnectLog::setLook(const TerminalLook &look)
{
    m_look = look;
    update();
}

bool ConnectLog::empty() const
{
    return !m_session || m_session->connectLog().empty() || !m_session->connectStartedAt();
}

int ConnectLog::rowHeight() const
{
    // Rounded up to whole pixels: 13 * 1.6 = 20.8 gives 21, so three entries make a hint 63 pixels
    // high.
    return int(std::ceil(fontSize * lineHeight));
}

QSize ConnectLog::sizeHint() const
{
    if (empty())
        return {0, 0};
    return {maxWidth, rowHeight() * int(m_session->connectLog().size())};
}

QString ConnectLog::secondsSince(qint64 micros)
{
    // A negative span, as when the clock is set back, shows as "0.0s"; 400000 gives "0.4s".
    return QString::number(double(std::max<qint64>(micros, 0)) / 1e6, 'f', 1) + u's';
}

QString ConnectLog::stepText(const ConnectLogEntry &entry, const AppLocalizations &l10n)
{
    const QString detail = entry.progress.detail.value_or(QString());
    switch (entry.progress.step) {
    case SshStep::connecting:
        return l10n.sshLogConnecting(detail);
    case SshStep::connected:
        return l10n.sshLogConnected();
    case SshStep::hostKey:
        return l10n.sshLogHostKey(detail);
    case SshStep::authenticating:
        // Only the exact detail "key" reads as key authentication; everything else, an absent
        // detail included, reads as password.
        return detail == u"key" ? l10n.sshLogAuthKey() : l10n.sshLogAuthPassword();
    case SshStep::authenticated:
        return l10n.sshLogAuthenticated();
    case SshStep::shell:
        return l10n.sshLogShell();
    }
    return {};
}

ConnectLog::Suffix ConnectLog::suffix(qint64 *seconds) const
{
    if (empty())
        return Suffix::none;
    if (m_session->state() == SessionState::ended)
        return Suffix::stopped;
    // Whole seconds since the newest entry, cut and not rounded: 1.9 s gives 1 and no suffix, 2.0
    // s gives 2. `seconds` is written only for Suffix::waiting, so callers start it at 0.
    const qint64 waited = (m_clock.now() - m_session->connectLog().back().at).count() / 1'000'000;
    if (waited < 2)
        return Suffix::none;
    *seconds = waited;
    return Suffix::waiting;
}

QString ConnectLog::suffixText(Suffix suffix, qint64 seconds, const AppLocalizations &l10n) const
{
    switch (suffix) {
    case Suffix::none:
        return {};
    case Suffix::waiting:
        return l10n.sshLogWaiting(seconds);
    case Suffix::stopped:
        return l10n.sshLogStoppedHere();
    }
    return {};
}

QStringList ConnectLog::rowTexts() const
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    if (empty() || !l10n)
        return {};
    QStringList rows;
    for (const ConnectLogEntry &entry : m_session->connectLog())
        rows << stepText(entry, *l10n);
    qint64 seconds = 0;
    const Suffix last = suffix(&seconds);
    // empty() was ruled out above, so there is a last row to append to.
    rows.back() += suffixText(last, seconds, *l10n);
    return rows;
}

void ConnectLog::paintEvent(QPaintEvent *)
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    if (empty() || !l10n)
        return;
    QPainter p(this);
    const Sem &sem = Tokens::c(this);
    const TextStyle style = logStyle();
    p.setFont(style.font());
    const QFontMetricsF metrics(p.font());
    QColor text = m_look.terminalTheme().foreground;
    text.setAlphaF(0.75f);
    const int h = rowHeight();
    const auto &log = m_session->connectLog();
    const Instant started = *m_session->connectStartedAt();
    qint64 seconds = 0;
    const Suffix last = suffix(&seconds);
    for (int i = 0; i < int(log.size()); ++i) {
        const QRectF row(0, i * h, width(), h);
        // Centres the glyph box in the row: with h 21, ascent 12 and descent 3 the baseline lies
        // 15 below the row's top.
        const qreal baseline = row.top() + (h + metrics.ascent() - metrics.descent()) / 2;
        p.setPen(sem.muted);
        p.drawText(QPointF(0, baseline), secondsSince((log[i].at - started).count()));
        const qreal left = timeColumn;
        const qreal room = width() - left;
        QString step = stepText(log[i], *l10n);
        QString tail;
        QColor tailColor;
        if (i + 1 == int(log.size()) && last != Suffix::none) {
            tail = suffixText(last, seconds, *l10n);
            tailColor = last == Suffix::waiting ? sem.warn : sem.danger;
        }
        const qreal tailWidth = metrics.horizontalAdvance(tail);
        // Only the step gives way when space is short; the tail's width is set aside first, so the
        // waiting time or the stop mark stays readable.
        step = metrics.elidedText(step, Qt::ElideRight, std::max<qreal>(0, room - tailWidth));
        p.setPen(text);
        p.drawText(QPointF(left, baseline), step);
        if (!tail.isEmpty()) {
            p.setPen(tailColor);
            p.drawText(QPointF(left + metrics.horizontalAdvance(step), baseline), tail);
        }
    }
}

void ConnectLog::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    follow();
}

void ConnectLog::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // A hidden log needs no ticks; showEvent() starts them again through follow().
    m_timer.reset();
}

void ConnectLog::follow()
{
    updateGeometry();
    update();
    // A running timer is left alone, so frequent session changes don't keep pushing the next
    // redraw back.
    const bool connecting = m_session && m_session->state() == SessionState::connecting && isVisible();
    if (!connecting)
        m_timer.reset();
    else if (!m_timer)
        m_timer = m_clock.schedule(refreshEvery, [this] { tick(); });
}

void ConnectLog::tick()
{
    // The firing timer must outlive its own call; it goes at the next tick.
    m_spent = std::move(m_timer);
    // m_timer is empty after the move, so this arms the next tick if the session is still
    // connecting.
    follow();
}

} // namespace vt
