#include "ui/theme/text_style.h"

#include "ui/theme/fonts.h"

#include <QFontMetricsF>

#include <cmath>

namespace vt {

QFont TextStyle::font() const
{
    fonts::ensureLoaded();
    QFont f;
    f.setFamilies(families);
    // Qt wants whole pixels; every size the kit uses is whole.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal TextStyle::lineHeight() const
{
    if (height > 0)
        return size * height;
    return QFontMetricsF(font()).lineSpacing();
}

} // namespace vt
