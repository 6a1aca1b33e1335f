#pragma once

#include "app/terminal/pane_tree.h"
#include "domain/ports/pty_process.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vt {

class AppLocalizations;
class TermDialog;
class TerminalWorkspace;

// A pane whose close would end more than a shell idle at its prompt, and what runs there.
struct RunningInPane {
    std::shared_ptr<PaneLeaf> pane;
    ForegroundProgram program;
};

// The panes among `panes` (in their order) whose sessions run something a close would end: a
// program in front of a local shell, any open SSH shell. Ended and closed sessions end nothing.
std::vector<RunningInPane> runningIn(const std::vector<std::shared_ptr<PaneLeaf>> &panes);

// What runs in `running`, one "· program — where" line each (a host pane: "· host 연결").
QString runningList(const std::vector<RunningInPane> &running, const AppLocalizations &l10n);
// The same for every pane of every tab of `workspace`; empty when nothing runs.
QString runningListOf(TerminalWorkspace &workspace, const AppLocalizations &l10n);

// The question "실행 중인 프로그램이 있어요" over what runs (not empty): one pane names its program,
// or its host and that the connection ends; several are listed one a line. "취소" (object name
// "closeRunningCancel") answers false, "닫기" ("closeRunningOk") true.
TermDialog *buildCloseQuestion(const std::vector<RunningInPane> &running, const AppLocalizations &l10n);

// A person's close of a pane (⌘W, the pane menu) or of a tab (its close button), for the work
// still running there: with nothing running it closes at once; otherwise the question asks first,
// over `context`'s window, and only "닫기" closes (without a context nothing closes). Agents'
// closes and the emergency stop go straight to the workspace.
QCoro::Task<> closePaneAsking(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<PaneLeaf> pane);
QCoro::Task<> closeTabAsking(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<TerminalTab> tab);

} // namespace vt
