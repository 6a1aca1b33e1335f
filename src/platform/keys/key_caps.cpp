/*
 * Rewrites modifier glyphs in display text as key names by scanning it once, with a small table as
 * the only source of names.
 */
#include "platform/keys/key_caps.h"

namespace vt {

const std::array<KeyCapName, 4> &keyCapNames()
{
    static const std::array<KeyCapName, 4> names{{
        {QChar(0x2303), "Ctrl"},  // ⌃
        {QChar(0x2325), "Alt"},   // ⌥
        {QChar(0x21E7), "Shift"}, // ⇧
        {QChar(0x2318), "Super"}, // ⌘
    }};
    return names;
}

namespace {

// A null result marks an ordinary character, which the caller copies unchanged.
const char *nameOf(QChar c)
{
    for (const KeyCapName &entry : keyCapNames())
        if (entry.glyph == c)
            return entry.name;
    return nullptr;
}

} // namespace

QString platformKeys(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const char *name = nameOf(text.at(i));
        if (!name) {
            out += text.at(i++);
            continue;
        }
        bool first = true;
        // Consumes the whole run of glyphs: for "⇧⌘D" it writes "Shift", then "+Super", and stops
        // at "D", where the check below adds "+".
        for (; i < text.size() && (name = nameOf(text.at(i))); ++i) {
            if (!first)
                out += QLatin1Char('+');
            out += QLatin1String(name);
            first = false;
        }
        // A key written right after the modifiers belongs to them.
        if (i < text.size() && !text.at(i).isSpace())
            out += QLatin1Char('+');
    }
    return out;
}

} // namespace vt
