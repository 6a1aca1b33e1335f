#pragma once
// The texts and the pill that the zones tab and the zone views show alike.

#include "domain/ports/cloudflare_api.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace vt {

class AppLocalizations;

// Korean text of a failed Cloudflare call.
QString cfWhy(const AppLocalizations &l10n, const CloudflareFailure &failure);
// "자동" for 1 second or less, else whole minutes, hours or days.
QString ttlLabel(const AppLocalizations &l10n, std::int64_t seconds);
// The Korean name of a Cloudflare security level ("medium" and anything unknown: "보통").
QString secLevelName(const AppLocalizations &l10n, const QString &value);

namespace cfzones {

// A tinted pill with short text: the attack mark of a zone and the mode of an IP rule.
class Pill : public QWidget
{
    Q_OBJECT
public:
    enum class Look { warning, danger, success };
    Pill(const QString &text, Look look, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    Look look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    Look m_look;
};

} // namespace cfzones

} // namespace vt
