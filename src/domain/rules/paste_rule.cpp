#include "domain/rules/paste_rule.h"

#include <cstring>
#include <utility>

namespace vt::PasteRule {

namespace {

QString normalized(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t;
}

bool isShellSpecial(QChar c)
{
    static const QString special = QStringLiteral("\\'\"`$&|;<>()[]{}*?!#~");
    return c.isSpace() || special.contains(c);
}

} // namespace

QStringList lines(const QString &text)
{
    const QString t = normalized(text);
    if (t.isEmpty())
        return {};
    return t.split(u'\n');
}

int lineCount(const QString &text)
{
    const QString t = normalized(text);
    return t.isEmpty() ? 0 : int(t.count(u'\n')) + 1;
}

bool needsConfirm(ServerGrade grade, const QString &text, bool confirmSetting)
{
    return confirmSetting && grade == ServerGrade::production && lineCount(text) >= 2;
}

QString shellPaths(const QStringList &paths)
{
    QString out;
    for (const QString &path : paths) {
        if (!out.isEmpty())
            out += u' ';
        out.reserve(out.size() + path.size() * 2);
        for (const QChar c : path) {
            if (isShellSpecial(c))
                out += u'\\';
            out += c;
        }
    }
    out += u' ';
    return out;
}

bool hasControlCharacter(const QString &path)
{
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            return true;
    }
    return false;
}

QByteArray sanitize(const QString &text, bool bracketed)
{
    static constexpr char start[] = "\x1b[200~";
    static constexpr char end[] = "\x1b[201~";
    constexpr qsizetype markerSize = sizeof start - 1;
    QByteArray out = text.toUtf8();
    char *data = out.data();
    // One pass with a write cursor: a marker can only be completed by the byte just kept, so
    // dropping it whenever the kept bytes end in one leaves none, and the result is the one that
    // removing markers again and again would give (the two markers cannot overlap).
    qsizetype kept = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = data[i];
        data[kept++] = c;
        if (c == '~' && kept >= markerSize) {
            const char *tail = data + kept - markerSize;
            if (std::memcmp(tail, start, markerSize) == 0 || std::memcmp(tail, end, markerSize) == 0)
                kept -= markerSize;
        }
    }
    if (bracketed) {
        // ESC goes with the other controls, so nothing left can form a marker again. Bytes below
        // 0x20 are never part of a longer UTF-8 sequence.
        qsizetype clean = 0;
        for (qsizetype i = 0; i < kept; ++i) {
            const auto u = static_cast<unsigned char>(data[i]);
            if (u >= 0x20 || u == '\t' || u == '\n' || u == '\r')
                data[clean++] = data[i];
        }
        kept = clean;
    } else {
        // Typed, a line ends with Return, which sends CR: a pasted line ends the same way, so a
        // program that reads keys (nano's ^J justifies) gets Return, and a CR LF from another system
        // is one Return, not a Return and an empty line that ends a block in a REPL.
        qsizetype clean = 0;
        char previous = 0;
        for (qsizetype i = 0; i < kept; ++i) {
            const char c = std::exchange(previous, data[i]);
            if (data[i] == '\n' && c == '\r')
                continue;
            data[clean++] = data[i] == '\n' ? '\r' : data[i];
        }
        kept = clean;
    }
    out.truncate(kept);
    return out;
}

} // namespace vt::PasteRule
