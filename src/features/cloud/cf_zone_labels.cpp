/*
 * Turns Cloudflare failures, record lifetimes and security levels into localised text, and draws a
 * small tinted label. The text functions keep no state and take their wording from the
 * `AppLocalizations` they are given. The pill measures and paints its text with the same font
 * settings, so the two must change together.
 */
#include "features/cloud/cf_zone_labels.h"

#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

// Offline and forbidden have their own sentence, even when the failure also carries a message. The
// rest show the message or, without one, the numbers: status 400 with code 1004 reads "400 1004",
// and trimming drops the stray space when either is missing.
QString cfWhy(const AppLocalizations &l10n, const CloudflareFailure &failure)
{
    switch (failure.kind) {
    case CloudflareFailureKind::offline:
        return l10n.cfWhyOffline();
    case CloudflareFailureKind::forbidden:
        return l10n.cfWhyForbidden();
    case CloudflareFailureKind::unauthorized:
    case CloudflareFailureKind::other:
        break;
    }
    if (failure.message)
        return l10n.cfWhyRefused(*failure.message);
    const QString status = failure.status ? QString::number(*failure.status) : QString();
    const QString code = failure.code ? QString::number(*failure.code) : QString();
    return l10n.cfWhyRefused(QString(status + QLatin1Char(' ') + code).trimmed());
}

// Integer division drops the remainder, so 5400 seconds count as 1 hour. Each limit belongs to the
// larger unit: 3600 is 1 hour and 86400 is 1 day.
QString ttlLabel(const AppLocalizations &l10n, std::int64_t seconds)
{
    if (seconds <= 1)
        return l10n.ttlAuto();
    if (seconds < 3600)
        return l10n.ttlMinutes(seconds / 60);
    if (seconds < 86400)
        return l10n.ttlHours(seconds / 3600);
    return l10n.ttlDays(seconds / 86400);
}

QString secLevelName(const AppLocalizations &l10n, const QString &value)
{
    if (value == QLatin1String("off"))
        return l10n.cfLevelOff();
    if (value == QLatin1String("essentially_off"))
        return l10n.cfLevelEssentiallyOff();
    if (value == QLatin1String("low"))
        return l10n.cfLevelLow();
    if (value == QLatin1String("high"))
        return l10n.cfLevelHigh();
    if (value == QLatin1String("under_attack"))
        return l10n.cfLevelUnderAttack();
    return l10n.cfLevelMedium();
}

namespace cfzones {

Pill::Pill(const QString &text, Look look, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Pill::sizeHint() const
{
    const QFontMetricsF fm(kestrowTextIn(Qt::black, 11, false, 600).font());
    // The 14 leaves 7 on each side of the centred text; the height of 20 is twice the corner
    // radius used in paintEvent, which makes the ends round.
    return {int(std::ceil(fm.horizontalAdvance(m_text))) + 14, 20};
}

void Pill::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fg = sem.warn;
    QColor bg = sem.warnBg;
    if (m_look == Look::danger) {
        fg = sem.danger;
        bg = sem.dangerBg;
    } else if (m_look == Look::success) {
        fg = sem.ok;
        bg = sem.ok;
        // The background is the text's own colour, so it has to be thinned or the text would
        // vanish in it.
        bg.setAlphaF(0.14);
    }
    paintRoundedBox(p, QRectF(rect()), 10, bg, QColor());
    p.setFont(kestrowTextIn(Qt::black, 11, false, 600).font());
    p.setPen(fg);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace cfzones

} // namespace vt
