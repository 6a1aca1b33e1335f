#pragma once

#include "domain/models/menu_bar_state.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vt {

class AppLocalizations;
class CloudflareConnection;
class MenuBar;
class PreviewBook;
class ThisMachineTunnel;
class WindowControls;

// Keeps the menu-bar item in step with the Cloudflare link, the previews and this machine's tunnel,
// and carries out what the person picks there. Holds nothing of its own: every change of a source
// pushes a whole new state. Built once by start-up; lives for the process. UI thread.
class MenuBarSync : public QObject
{
    Q_OBJECT
public:
    // `openTunnel` brings the previews tab up, or with its flag the page that links Cloudflare;
    // `turnOnPreview` switches a preview on the way the previews tab does.
    MenuBarSync(CloudflareConnection &connection, const AppLocalizations &l10n, MenuBar &menuBar,
                std::function<void(bool cloudflare)> openTunnel, std::function<void(const QString &)> turnOnPreview,
                PreviewBook &previews, ThisMachineTunnel &tunnel, WindowControls &windowControls,
                QObject *parent = nullptr);

    MenuBarState state() const;
    // Carries out a picked id ("verb:argument"); unknown ones are only logged.
    QCoro::Task<> act(QString id);

private:
    void push();

    CloudflareConnection &m_connection;
    const AppLocalizations &m_l10n;
    MenuBar &m_menuBar;
    std::function<void(bool)> m_openTunnel;
    std::function<void(const QString &)> m_turnOnPreview;
    PreviewBook &m_previews;
    ThisMachineTunnel &m_tunnel;
    WindowControls &m_window;
};

} // namespace vt
