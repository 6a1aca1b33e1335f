#pragma once

#include <QString>
#include <QStringList>

namespace vt::test {

// The words of `text` that name another platform's things, which a Linux desktop does not have or
// calls otherwise (macOS, Apple, the Dock, the menu bar, a Mac, the keychain, …); empty when none.
QStringList foreignPlatformWords(const QString &text);

// The texts of the QStringLiterals in `code`, in order, each with its adjacent pieces ("a" "b") joined.
QStringList literalTexts(const QString &code);

// A source file of the project, read from VT_TEST_SOURCE_DIR; empty when it cannot be read.
QString projectSource(const QString &relativePath);

} // namespace vt::test
