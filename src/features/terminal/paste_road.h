#pragma once

#include "app/terminal/pane_tree.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vt {

class AppLocalizations;
class AppSettings;
class TerminalWorkspace;

// The title of a pane as dialogs name it: "이 기기" for a local pane, else its host's name (the last
// known one for a deleted host), else "지워진 호스트" for a deleted host and "호스트" for one not
// known yet.
QString paneTitle(const PaneLeaf &pane, const AppLocalizations &l10n);

class TermDialog;

// The question before a multi-line paste reaches a production pane: the grade's dot, how many lines
// go where, the first `pasteShownLines` of them in the terminal font (and how many more), and
// "취소" / "붙여넣기" (object names "pasteCancel", "pasteOk"). Shown by `pasteInto` through a
// dismissible `DialogRoute`; answers true only on "붙여넣기".
constexpr int pasteShownLines = 8;
TermDialog *buildPasteConfirm(const PaneLeaf &pane, const QString &text, const AppLocalizations &l10n);

// The one road of every paste into a pane (clipboard and dropped files). Nothing happens without a
// session or text. While an agent holds the pane's input the person's attempt is stamped and
// nothing is sent. A multi-line paste into a production pane asks first when the setting says so
// (no settings: it asks); only "붙여넣기" lets it through. The text then goes to the emulator's
// paste (bracketed when the program asked for it) and the selection is cleared.
// `context` places the dialog; the paste is dropped when it is gone before the answer.
QCoro::Task<> pasteInto(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<PaneLeaf> pane, QString text,
                        const AppSettings *settings);

// The clipboard's plain text into the pane, through `pasteInto`, while `context` is shown.
QCoro::Task<> pasteClipboard(QWidget *context, TerminalWorkspace &workspace, std::shared_ptr<PaneLeaf> pane,
                             const AppSettings *settings);

} // namespace vt
