#include "domain/rules/paste_rule.h"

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

QString sanitize(const QString &text, bool bracketed)
{
    static const QString start = QStringLiteral("\x1b[200~");
    static const QString end = QStringLiteral("\x1b[201~");
    QString out = text;
    for (;;) {
        const qsizetype before = out.size();
        out.remove(end);
        out.remove(start);
        if (out.size() == before)
            break;
    }
    if (bracketed) {
        // ESC goes with the other controls, so nothing left can form a marker again.
        out.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
        });
    }
    return out;
}

} // namespace vt::PasteRule
