#pragma once

#include "domain/ports/link_opener.h"

#include <QString>

#include <chrono>

namespace vt {

class Clock;

// Hands web and mail addresses to the desktop's opener (`xdg-open`, found on PATH), which passes
// them to the person's default browser or mail client. Only "http", "https" and "mailto" are
// opened, and "file" for a folder or a file that opening shows rather than runs
// (`openableLocalFile`): addresses come from terminal output and remote pages, and other schemes
// (custom handlers, desktop entries, programs) could start local programs. An opener that is missing, cannot start, or
// ends with a failure (no browser set up) fails the call; one that is still running after `handOverWait` (a browser
// kept in the foreground) has taken the address. UI thread only.
class XdgLinkOpener final : public LinkOpener
{
public:
    static constexpr std::chrono::seconds handOverWait{3};

    explicit XdgLinkOpener(Clock &clock, QString opener = QStringLiteral("xdg-open"));

    QCoro::Task<> open(QUrl uri) override;

    static bool isAllowed(const QUrl &uri);

private:
    Clock &m_clock;
    QString m_opener;
};

} // namespace vt
