#pragma once

#include <QChar>
#include <QString>

#include <array>

namespace vt {

// One modifier as the app's key caps are written (⌘, ⌥, ⇧, ⌃) and the key that a person presses
// for it on this platform.
struct KeyCapName {
    QChar glyph;
    const char *name;
};

// The one table of this platform's modifier keys: ⌘ is Super (Qt's Meta), ⌥ is Alt, ⇧ is Shift,
// ⌃ is Ctrl.
const std::array<KeyCapName, 4> &keyCapNames();

// `text` with every run of modifier glyphs written as this platform names the keys, joined by
// "+" and, when a key follows at once, joined to it: "⇧⌘D" → "Shift+Super+D", "⌘[ · ⌘]" →
// "Super+[ · Super+]", "⌥ 키" → "Alt 키". Everything else stays as it is. Every place that shows a
// key cap or a text naming keys goes through this.
QString platformKeys(const QString &text);

} // namespace vt
