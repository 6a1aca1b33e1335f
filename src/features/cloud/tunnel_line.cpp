/*
 * Turns the state of this machine's tunnel into widgets: one line with a coloured dot and text,
 * and a block about the bundled connector program. Both widgets look the tunnel up again on each
 * rebuild and keep no copy of its state, so a notice from the watch only has to trigger rebuild().
 * The texts come from two free functions that depend on nothing but their arguments.
 */
#include "features/cloud/tunnel_line.h"

#include "app/core/services.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "features/cloud/cloud_views.h"
#include "features/cloud/rich_line.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

// Idle leaves the switch for the shared return below. With no default case, a compiler that checks
// enum switches can point out a state added later.
SemRole dotRoleOf(TunnelState state)
{
    switch (state) {
    case TunnelState::idle:
        break;
    case TunnelState::preparing:
    case TunnelState::starting:
    case TunnelState::reconnecting:
        return &Sem::warn;
    case TunnelState::connected:
        return &Sem::ok;
    case TunnelState::failed:
        return &Sem::danger;
    }
    return &Sem::muted;
}

} // namespace

// The problem is read only for failed, and the connection count only for connected. Idle has two
// texts: with a record it names the tunnel, without one it says there is none. A connected state
// without a record passes an empty name.
QString tunnelStateText(const AppLocalizations &l10n, TunnelState state, const std::optional<TunnelRecord> &record,
                        int connections, std::optional<TunnelProblem> problem)
{
    const QString name = record ? record->tunnelName : QString();
    switch (state) {
    case TunnelState::idle:
        break;
    case TunnelState::preparing:
        return l10n.tunnelPreparing();
    case TunnelState::starting:
        return l10n.tunnelStarting();
    case TunnelState::connected:
        return l10n.tunnelConnected(name, connections);
    case TunnelState::reconnecting:
        return l10n.tunnelReconnecting();
    case TunnelState::failed:
        return tunnelProblemText(l10n, problem);
    }
    return record ? l10n.tunnelIdle(name) : l10n.tunnelNone();
}

// An absent problem is first mapped to notConnected, so both take the same path to the last
// return.
QString tunnelProblemText(const AppLocalizations &l10n, std::optional<TunnelProblem> problem)
{
    switch (problem.value_or(TunnelProblem::notConnected)) {
    case TunnelProblem::notConnected:
        break;
    case TunnelProblem::noBinary:
        return l10n.tunnelProblemNoBinary();
    case TunnelProblem::unauthorized:
        return l10n.tunnelProblemUnauthorized();
    case TunnelProblem::forbidden:
        return l10n.tunnelProblemForbidden();
    case TunnelProblem::offline:
        return l10n.tunnelProblemOffline();
    case TunnelProblem::other:
        return l10n.tunnelProblemOther();
    }
    return l10n.tunnelProblemNotConnected();
}

TunnelLine::TunnelLine(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_dot(new StateDot(&Sem::muted, this))
    , m_label(new StyledText({}, this))
{
    setObjectName(QStringLiteral("tunnelLine"));
    m_label->setObjectName(QStringLiteral("tunnelLineText"));
    m_label->size(13).role(&Sem::textSub).wrap();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    // The watch covers later changes; the direct call below fills the line at once. The callback
    // reads m_services, held by reference, so the services must outlive this widget.
    services.watch<ThisMachineTunnel>(this, [this] { rebuild(); });
    rebuild();
}

QString TunnelLine::text() const
{
    return m_label->text();
}

// Without a tunnel the line hides and returns before touching dot or label, so text() still gives
// whatever was set last.
void TunnelLine::rebuild()
{
    const ThisMachineTunnel *tunnel = m_services.find<ThisMachineTunnel>();
    setVisible(tunnel != nullptr);
    if (!tunnel)
        return;
    m_dot->setRole(dotRoleOf(tunnel->state()));
    m_label->setText(
        tunnelStateText(m_l10n, tunnel->state(), tunnel->record(), tunnel->connections(), tunnel->problem()));
}

CloudflaredLine::CloudflaredLine(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_version(new StyledText({}, this))
    , m_about(new StyledText({}, this))
    , m_missing(nullptr)
{
    setObjectName(QStringLiteral("cloudflaredLine"));
    m_version->setObjectName(QStringLiteral("cloudflaredVersion"));
    m_version->size(13).weight(600);
    m_about->size(12).role(&Sem::muted).wrap();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_version);
    column->addWidget(m_about);
    services.watch<ThisMachineTunnel>(this, [this] { rebuild(); });
    rebuild();
}

// A missing tunnel and a tunnel without a version end the same way: both text lines hide and the
// error note shows. Once a version is there, the lines are filled again and a note made earlier is
// hidden, not deleted.
void CloudflaredLine::rebuild()
{
    const AppLocalizations &l10n = m_l10n;
    const ThisMachineTunnel *tunnel = m_services.find<ThisMachineTunnel>();
    const std::optional<QString> version = tunnel ? tunnel->cloudflaredVersion() : std::nullopt;
    m_version->setVisible(version.has_value());
    m_about->setVisible(version.has_value());
    if (version) {
        m_version->setText(l10n.cfCloudflaredBundled(*version));
        m_about->setText(l10n.cfCloudflaredAbout());
        if (m_missing)
            m_missing->hide();
        return;
    }
    // The note is made on first need and then reused, so missingNote() is null until a rebuild has
    // found no version. It joins the end of the column, where the hidden lines above it take no
    // room.
    if (!m_missing) {
        m_missing = new RichNote(l10n.tunnelProblemNoBinary(), TermNoteKind::error, this);
        m_missing->setObjectName(QStringLiteral("cloudflaredMissing"));
        layout()->addWidget(m_missing);
    }
    // Needed for a reused note too, since an earlier rebuild may have hidden it.
    m_missing->show();
}

} // namespace vt
