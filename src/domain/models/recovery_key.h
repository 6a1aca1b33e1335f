#pragma once

#include "domain/models/secret_bytes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vt {

class RecoveryKeyParse;

// The one secret a person keeps outside the app: 32 characters of a 32-letter alphabet without the
// confusable I, O, 0 and 1 (160 bits). Immutable; only `generate`, `parse` and `findIn` make one, so
// every instance holds a valid text. Never stored by the app and never logged.
class RecoveryKey
{
public:
    static constexpr int kLength = 32;
    static constexpr int kGroupCount = 8;
    static constexpr int kGroupLength = 4;
    static constexpr int kByteCount = 20;

    // "ABCDEFGHJKLMNPQRSTUVWXYZ23456789": a character's value is its position.
    static QStringView alphabet();

    static RecoveryKey generate();
    static RecoveryKeyParse parse(const QString &typed);
    // The first dashed key (8 groups of 4 joined by "-") in any text, any case.
    static std::optional<RecoveryKey> findIn(const QString &text);

    const QString &text() const { return m_text; }
    QStringList groups() const;
    QString lastGroup() const;
    QString formatted() const;
    // The 5-bit values packed most significant bit first, as base32 packs them.
    SecretBytes bytes() const;

    bool operator==(const RecoveryKey &other) const = default;

private:
    explicit RecoveryKey(QString text)
        : m_text(std::move(text))
    {
    }

    QString m_text;
};

// Outcome of reading typed text. Exactly one of: a key; a wrong length (after removing blanks and
// dashes); a sorted list of distinct bad characters. Bad characters win over a wrong length.
class RecoveryKeyParse
{
public:
    static RecoveryKeyParse ok(RecoveryKey key);
    static RecoveryKeyParse wrongLength(int length);
    static RecoveryKeyParse badChars(QStringList chars);

    bool isOk() const { return m_key.has_value(); }
    const std::optional<RecoveryKey> &key() const { return m_key; }
    // Each entry is one character (one code point), sorted by code point.
    const QStringList &badCharacters() const { return m_badChars; }
    std::optional<int> length() const { return m_length; }

private:
    RecoveryKeyParse() = default;

    std::optional<RecoveryKey> m_key;
    QStringList m_badChars;
    std::optional<int> m_length;
};

} // namespace vt
