#pragma once

#include "domain/models/instant.h"
#include "domain/models/log_events_result.h"
#include "domain/models/server_grade.h"
#include "domain/models/work_log_event.h"
#include "ui/kit/term_dialog.h"

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class AppSettings;
class Clock;
class GradeBadge;
class HostBook;
class OutputRecorder;
class Services;
class StyledText;
class TextLink;
class WorkLogBook;

// The request's own events oldest first, followed by (and sorted in time with) the emergency stops
// and resumptions of any host and the input hand-overs of its hosts that fell inside its span: from
// its first event to its `end`, or to `now` while it runs.
std::vector<WorkLogEvent> mergeWorkEvents(const WorkEvents &work, Instant now);

// The detail text of one event of the dialog's list: the plain part and, drawn under or after it in
// the terminal font, the command part. `otherMachine` marks the person's events made on another machine.
struct WorkEventDetail {
    QString text;
    QString command;
    bool commandBelow = false; // a request's command sits on its own line
};
WorkEventDetail workEventDetail(const AppLocalizations &l10n, const WorkLogEvent &event, bool otherMachine);

// What the dialog reads; each may be absent but the clock. `go` leaves for another route.
struct WorkDetailSources {
    WorkLogBook *book = nullptr;
    OutputRecorder *recorder = nullptr;
    AppSettings *settings = nullptr;
    const HostBook *hosts = nullptr;
    Clock *clock = nullptr;
    std::function<void(const QUrl &)> go;
    // Opens a session's recorded output; the default shows it over the dialog.
    std::function<void(const QString &sessionId)> openOutput;
};

// The whole story of one work request of an agent from the audit log, with the stops and input
// hand-overs of its time, a link per session to its recorded output and the way to its host. The
// book is asked once; the dialog shows that question pending, failed, unanswered (an unknown
// request) or answered. UI thread.
class WorkDetailDialog : public TermDialog
{
    Q_OBJECT
public:
    enum class Form { pending, failed, missing, detail };

    WorkDetailDialog(WorkDetailSources sources, const AppLocalizations &l10n, QString requestId,
                     QWidget *parent = nullptr);

    const QString &requestId() const { return m_requestId; }
    Form form() const { return m_form; }
    // The rows as last drawn, oldest first.
    const std::vector<WorkLogEvent> &events() const { return m_events; }
    // The session of each row's "출력 보기" link, empty where it has none.
    const QStringList &outputLinks() const { return m_outputLinks; }
    QString subtitle() const;
    GradeBadge *gradeBadge() const { return m_grade; }
    // The link to the host's place on the hosts page; null when there is none.
    TextLink *hostLink() const { return m_hostLink; }
    // Opens the output of the row `index`'s session (a row with a link).
    void openOutput(int index);

private:
    void loaded(WorkEvents work);
    void failed();
    void draw();
    void clearBody();
    void showGrade(std::optional<ServerGrade> grade);
    QWidget *eventRow(const WorkLogEvent &event, bool outputLink);

    WorkDetailSources m_sources;
    const AppLocalizations &m_l10n;
    QString m_requestId;
    Form m_form = Form::pending;
    std::optional<WorkEvents> m_work;
    std::vector<WorkLogEvent> m_events;
    QStringList m_outputLinks;
    GradeBadge *m_grade = nullptr;
    TextLink *m_hostLink = nullptr;
    QVBoxLayout *m_body = nullptr;
};

// Shows the request's story modally over the page; completes when it is closed. `go` follows the
// host link.
QCoro::Task<> showWorkDetail(QWidget *context, const Services &services, QString requestId,
                             std::function<void(const QUrl &)> go, Clock *clock = nullptr);

} // namespace vt
