#pragma once
// Credentials found by their shape: six fixed rules that need no data.

#include <QString>
#include <QStringView>

namespace vt {

// What every masker puts in place of a secret: four U+2022 bullets.
inline constexpr QStringView maskText = u"\u2022\u2022\u2022\u2022";

// `text` with each rule applied in turn, every match of one rule before the next: an
// authorization header's credential; the password of a URL; the value of an assignment, or of an
// option after white space, whose name says secret; a password glued to a mysql, mysqldump or
// mariadb "-p"; and the AWS, GitHub, secret-key and Slack token forms. A part that already is
// exactly the mask stays; anything else there is masked. `\s` is the rule white space of
// `isRuleSpace`, `\b` and letter classes are ASCII, and ignoring case folds ASCII letters only.
// Linear in the length of the text; never fails.
QString maskSecrets(const QString &text);

} // namespace vt
