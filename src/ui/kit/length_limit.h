#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace vt {

// `after` as an edit of `before` (one run of text replaced) cut to at most `maxUnits` UTF-16 units
// by shortening only what the edit inserted, never between the halves of a surrogate pair.
// `after` itself when it fits.
QString limitInsertion(const QString &before, const QString &after, qsizetype maxUnits);

// Keeps a field at most `maxUnits` UTF-16 units long whatever is typed, pasted or dropped: the
// excess of an insertion is refused, whole characters only. (Qt's own limits cut emoji in half.)
void limitLength(QLineEdit *edit, qsizetype maxUnits);
void limitLength(QPlainTextEdit *edit, qsizetype maxUnits);

} // namespace vt
