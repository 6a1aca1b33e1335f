#pragma once
// The white space of the host and secret rules, as one set: a pattern class for splitting and
// testing, and a slightly larger set for trimming that also holds next line (U+0085). Both hold
// only code units of the basic plane, so tests work unit by unit.

#include <QString>
#include <QStringList>

namespace vt {

// Tab to carriage return, space, no-break space, ogham space mark, U+2000..U+200A, line and
// paragraph separators, narrow no-break space, medium mathematical space, ideographic space and
// zero-width no-break space (U+FEFF).
bool isRuleSpace(QChar c);
// The pattern class and next line (U+0085).
bool isTrimSpace(QChar c);

// `text` without trim space at either end, or at its start only.
QString trimRuleSpace(const QString &text);
QString trimRuleSpaceStart(const QString &text);
// True when any code unit of `text` is rule space.
bool containsRuleSpace(const QString &text);
// The pieces between runs of rule space, empty pieces left out.
QStringList splitOnRuleSpace(const QString &text);
// `text` with every run of rule space replaced by `with`.
QString replaceRuleSpaceRuns(const QString &text, const QString &with);

} // namespace vt
