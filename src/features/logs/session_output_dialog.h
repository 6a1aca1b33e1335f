#pragma once

#include "domain/models/output_meta.h"
#include "domain/models/work_log_event.h"
#include "domain/terminal/terminal_controller.h"
#include "domain/terminal/terminal_text.h"
#include "ui/kit/term_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class AppSettings;
class Clock;
class GradeBadge;
class ClockTimer;
class HostBook;
class OutputRecorder;
class Services;
class StyledText;
class TermNote;
class TermTextInput;
class TerminalEmulator;
class TerminalView;
class WorkLogBook;

// What the output dialog reads; every service may be absent but the clock.
struct SessionOutputSources {
    OutputRecorder *recorder = nullptr;
    WorkLogBook *book = nullptr;
    AppSettings *settings = nullptr;
    const HostBook *hosts = nullptr;
    Clock *clock = nullptr;
};

// The recorded output of one terminal session replayed in a terminal view that takes no input,
// beside the commands the work log holds for it and a search that marks what it finds. A session
// still growing (recorded here, or announced by another machine) is reloaded 800 ms after its first
// update, merging the updates meanwhile, and only the new tail of the replay is written. A read
// that fails leaves the dialog as it was; the next update tries again. UI thread.
class SessionOutputDialog : public TermDialog
{
    Q_OBJECT
public:
    static constexpr int keptLines = 200'000;
    static constexpr int markLimit = 2'000;
    static constexpr int reloadDelayMs = 800;
    static constexpr int commandLimit = 500;
    static constexpr int jumpLength = 60;

    SessionOutputDialog(SessionOutputSources sources, const AppLocalizations &l10n, QString sessionId,
                        QWidget *parent = nullptr);
    ~SessionOutputDialog() override;

    const QString &sessionId() const { return m_sessionId; }
    const std::optional<OutputReplay> &replay() const { return m_replay; }
    // The session's commands, oldest first.
    const std::vector<WorkLogEvent> &commands() const { return m_commands; }
    const std::vector<SearchHit> &hits() const { return m_hits; }
    int currentHit() const { return m_current; }
    int markCount() const { return m_marks.count(); }
    // Reads started so far.
    int reads() const { return m_reads; }
    TerminalEmulator &terminal() const { return *m_emulator; }
    TerminalController &controller() const { return *m_controller; }
    TerminalView *terminalView() const { return m_view; }
    TermTextInput *searchField() const { return m_search; }
    GradeBadge *gradeBadge() const { return m_grade; }
    // The status line under the search field; empty while it is hidden.
    QString status() const;
    // The lines under the body, in order.
    QStringList footnotes() const;
    // The notice shown instead of the replay, title and text; empty while the replay shows.
    QString notice() const;
    QString infoLine() const;

    // Return in the search field: the next hit, after the last the first.
    void nextHit();
    // A tap on the command row `index`: finds the same run of that command in the output.
    void jumpTo(int index);
    // The search text a command jumps by: its first line, trimmed, cut to 60 characters.
    static QString jumpText(const QString &command);

private:
    void load();
    void loaded(OutputReplay replay);
    void loadCommands();
    void queueReload();
    void onSearchEdited(const QString &text);
    void search(const QString &text, bool keepCurrent);
    void mark();
    void scrollToLine(int line);
    void refresh();
    void showCommands();
    void applyLook();

    SessionOutputSources m_sources;
    const AppLocalizations &m_l10n;
    QString m_sessionId;
    std::unique_ptr<TerminalEmulator> m_emulator;
    std::unique_ptr<TerminalController> m_controller;
    TerminalFindMarks m_marks; // after the controller: cleared before it goes
    std::unique_ptr<ClockTimer> m_reloadTimer;
    qsizetype m_written = 0;
    std::optional<OutputReplay> m_replay;
    std::vector<WorkLogEvent> m_commands;
    std::vector<SearchHit> m_hits;
    int m_current = 0;
    QString m_lastQuery;
    bool m_loading = false;
    bool m_loadAgain = false;
    bool m_reloadQueued = false;
    bool m_jumping = false;
    int m_reads = 0;

    GradeBadge *m_grade = nullptr;
    StyledText *m_info = nullptr;
    StyledText *m_loadingText = nullptr;
    QWidget *m_main = nullptr;
    TermTextInput *m_search = nullptr;
    StyledText *m_status = nullptr;
    QVBoxLayout *m_commandRows = nullptr;
    TerminalView *m_view = nullptr;
    TermNote *m_pruned = nullptr;
    QWidget *m_none = nullptr;
    QVBoxLayout *m_footer = nullptr;
};

// Shows the session's recorded output modally over the page; completes when it is closed.
QCoro::Task<> showSessionOutput(QWidget *context, const Services &services, QString sessionId);

} // namespace vt
