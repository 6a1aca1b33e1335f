#pragma once

#include "domain/models/instant.h"
#include "domain/models/server_grade.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vt {

class AppLocalizations;
class Services;
struct WorkRequest;

// One host of a work request as the person sees it.
struct WorkHost {
    ServerGrade grade;
    QString name;
    friend bool operator==(const WorkHost &, const WorkHost &) = default;
};

// The grade and name of every host of `request`, in order: "local" is this machine (staging); a host
// of the provided host book gives its own; an unknown id (a deleted host) is production, named by
// its id.
std::vector<WorkHost> workHosts(const Services &services, const AppLocalizations &l10n, const WorkRequest &request);

// The hosts of a work request in a wrapping row: a compact grade badge, then the name. UI thread.
class WorkHostLine : public QWidget
{
    Q_OBJECT
public:
    WorkHostLine(const std::vector<WorkHost> &hosts, QWidget *parent = nullptr);
    const std::vector<WorkHost> &hosts() const { return m_hosts; }

private:
    std::vector<WorkHost> m_hosts;
};

// Lets a wrapping text take the height its width needs inside a box layout (a fixed vertical
// policy caps it at its one-width size hint, which clips the lines below).
void growWithLines(QWidget *text);

// "HH:MM" in local time.
QString workClock(Instant time);

} // namespace vt
