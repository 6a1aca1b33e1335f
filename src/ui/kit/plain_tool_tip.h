#pragma once

#include <QString>

class QHelpEvent;
class QWidget;

namespace vt {

// Answers the pointer's rest on `owner` with `text` as plain text, its lines kept: what a program
// or a server wrote is never read as markup. Empty text hides any tooltip shown.
void showPlainToolTip(const QHelpEvent &ask, QWidget *owner, const QString &text);

} // namespace vt
