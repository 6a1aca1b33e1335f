/*
 * Shows or hides Qt's shared tooltip for a help event, with the text escaped to rich text that
 * still wraps.
 */
#include "ui/kit/plain_tool_tip.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace vt {

void showPlainToolTip(const QHelpEvent &ask, QWidget *owner, const QString &text)
{
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(ask.globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), owner);
}

} // namespace vt
