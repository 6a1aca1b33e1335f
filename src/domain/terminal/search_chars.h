#pragma once
// How a line's cells read as characters, and how a search that ignores case compares them: shared
// by the find over the buffer and the scrollback's kept text.

#include <QChar>

namespace vt {

// How the find and copying read a line's cells as text. `cells(f)` calls `f(codePoint, width)` for
// each cell of the line in column order; `emit(character, column)` gets each character: an empty
// cell reads as a space, and the right half of a wide character is skipped.
template<typename Cells, typename Emit>
void forEachCharacter(Cells &&cells, Emit &&emit)
{
    int column = 0;
    int previousWidth = 1;
    cells([&](char32_t codePoint, int width) {
        const bool rightHalf = codePoint == 0 && width == 0 && column > 0 && previousWidth == 2;
        previousWidth = width;
        if (!rightHalf)
            emit(codePoint == 0 ? U' ' : codePoint, column);
        ++column;
    });
}

// A character as a search that ignores case compares it: lower-cased with the one-to-one mapping,
// but kept where that would change its UTF-16 length, so offsets still match the column map
// (special casing such as U+0130 would lengthen it).
inline char32_t lowerForSearch(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    const char32_t lower = QChar::toLower(c);
    return QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(c) ? lower : c;
}

} // namespace vt
