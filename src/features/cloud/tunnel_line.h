#pragma once

#include "domain/models/tunnel.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace vt {

class AppLocalizations;
class RichNote;
class Services;
class StateDot;
class StyledText;
class ThisMachineTunnel;

// The text of a tunnel problem; none reads as not connected.
QString tunnelProblemText(const AppLocalizations &l10n, std::optional<TunnelProblem> problem);

// The text of the tunnel line for a state; the record's name leads where the state names it.
QString tunnelStateText(const AppLocalizations &l10n, TunnelState state, const std::optional<TunnelRecord> &record,
                        int connections, std::optional<TunnelProblem> problem);

// The state of this machine's tunnel in one line: a dot in the state's colour and its text. Watches
// the provided `ThisMachineTunnel`; shows nothing without one. UI thread.
class TunnelLine : public QWidget
{
    Q_OBJECT
public:
    TunnelLine(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    QString text() const;
    StyledText *label() const { return m_label; }

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    StateDot *m_dot;
    StyledText *m_label;
};

// The connector program inside the app: its version and what it is, or the error note when the
// app holds none. Asks the tunnel for the version on every rebuild. UI thread.
class CloudflaredLine : public QWidget
{
    Q_OBJECT
public:
    CloudflaredLine(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    StyledText *versionLine() const { return m_version; }
    RichNote *missingNote() const { return m_missing; }

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    StyledText *m_version;
    StyledText *m_about;
    RichNote *m_missing;
};

} // namespace vt
