#pragma once

#include <QString>

namespace vt {

// The first `maxUnits` UTF-16 code units of `text`, one fewer when the cut would split a surrogate
// pair (a stored half of an emoji is a broken character).
QString leftWholeChars(const QString &text, qsizetype maxUnits);

} // namespace vt
