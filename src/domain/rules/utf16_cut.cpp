/*
 * Shortens text to a limit of UTF-16 units, keeping surrogate pairs whole.
 */
#include "domain/rules/utf16_cut.h"

namespace vt {

QString leftWholeChars(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    if (maxUnits <= 0)
        return {};
    // Both indexes are valid here, since 0 < maxUnits < size.
    const bool splitsPair = text.at(maxUnits - 1).isHighSurrogate() && text.at(maxUnits).isLowSurrogate();
    return text.left(splitsPair ? maxUnits - 1 : maxUnits);
}

} // namespace vt
