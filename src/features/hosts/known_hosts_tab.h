#pragma once

#include "domain/models/known_host.h"

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Services;

// The server keys trusted at first connect, ordered by address, with the hosts on each server and
// the date it was trusted; an entry is deleted after a confirmation. Keeps no state of its own and
// rebuilds on every change of the host book. A failed deletion shows nothing: the row stays. UI
// thread.
class KnownHostsTab : public QWidget
{
    Q_OBJECT
public:
    KnownHostsTab(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    // Names of the book's hosts on this address (letter case ignored) and port, in book order.
    QStringList hostsOn(const KnownHost &known) const;
    // Asks, then deletes the entry on "지우기".
    void remove(const KnownHost &known);

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    QVBoxLayout *m_column;
};

} // namespace vt
