#pragma once

#include "domain/ports/link_opener.h"

#include <QString>

namespace vt {

// Hands web and mail addresses to the desktop's opener (`xdg-open`, found on PATH), which passes
// them to the person's default browser or mail client. Only "http", "https" and "mailto" are
// opened: addresses come from terminal output and remote pages, and other schemes (file:,
// custom handlers) could start local programs. Constant; UI thread only.
class UrlLinkOpener final : public LinkOpener
{
public:
    explicit UrlLinkOpener(QString opener = QStringLiteral("xdg-open"));

    QCoro::Task<> open(QUrl uri) override;

    static bool isAllowed(const QUrl &uri);

private:
    QString m_opener;
};

} // namespace vt
