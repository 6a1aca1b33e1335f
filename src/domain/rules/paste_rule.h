#pragma once

#include "domain/models/server_grade.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vt {

// The pure rules of pasting into a terminal: when a paste must be confirmed, how its lines are
// counted, how dropped paths are typed for a shell and what of a pasted text may reach the program.
namespace PasteRule {

// The text's lines: CR LF becomes LF (a lone CR breaks nothing), one final LF is dropped, the rest
// is split at LF. Empty text has none.
QStringList lines(const QString &text);
int lineCount(const QString &text);

// Only a production pane asks, only when the setting is on and only for two lines or more.
bool needsConfirm(ServerGrade grade, const QString &text, bool confirmSetting);

// Each path with a backslash before white space and the shell's special characters, joined by
// single spaces, with one space at the end so that typing can go on.
QString shellPaths(const QStringList &paths);

// True when a path holds a C0 or C1 control character (a crafted file name); such a drop types
// nothing.
bool hasControlCharacter(const QString &path);

// What of a pasted text reaches the program, as the UTF-8 bytes it sends: the bracketed-paste
// markers are removed until none is left (removing one may join the pieces of another), and while
// bracketed paste is on every C0 control but TAB, LF and CR goes too, so the text can neither end
// the paste nor steer the terminal. Outside it a line ends as Return ends it, with CR (a CR LF or
// a LF becomes one CR); inside it the program gets the line ends as they are. Encoded once and cleaned in place over the whole text, so a
// paste of any size costs one encoded buffer and a marker split anywhere is still found.
QByteArray sanitize(const QString &text, bool bracketed);

} // namespace PasteRule

} // namespace vt
