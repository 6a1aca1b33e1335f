/*
 * Helps tests scan the project's own texts: projectSource() loads a file, literalTexts() pulls out
 * its string literals, and foreignPlatformWords() matches a text against a fixed pattern list.
 * None of them reports an error; an unreadable file simply gives an empty string.
 */
#include "support/platform_words.h"

#include <QFile>
#include <QRegularExpression>

namespace vt::test {

QStringList foreignPlatformWords(const QString &text)
{
    // "맥" alone, not inside "맥락" (context).
    static const char *const words[] = {R"(\bmac ?os\b)", R"(\bmac\b)", R"(\bapple\b)", "애플", R"(\bdock\b)",
                                        "독 아이콘", "메뉴 막대", R"(\bkeychain\b)", "키체인", "공증",
                                        "› 일반 › 날짜와 시간", "Library/Application Support", "맥(?!락)"};
    static const auto patterns = [] {
        std::vector<QRegularExpression> out;
        for (const char *word : words)
            out.emplace_back(QString::fromUtf8(word), QRegularExpression::CaseInsensitiveOption);
        return out;
    }();
    QStringList found;
    for (const QRegularExpression &pattern : patterns)
        if (text.contains(pattern))
            found << pattern.pattern();
    return found;
}

QStringList literalTexts(const QString &code)
{
    static const QRegularExpression literal(QStringLiteral(R"re(QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\))re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList texts;
    QRegularExpressionMatchIterator literals = literal.globalMatch(code);
    while (literals.hasNext()) {
        QString joined;
        // For QStringLiteral("a" "b") the outer match captures "a" "b" with quotes, and the inner
        // one appends a, then b, giving ab. Escapes stay as written in the source.
        QRegularExpressionMatchIterator pieces = piece.globalMatch(literals.next().captured(1));
        while (pieces.hasNext())
            joined += pieces.next().captured(1);
        texts << joined;
    }
    return texts;
}

QString projectSource(const QString &relativePath)
{
    QFile source(qEnvironmentVariable("VT_TEST_SOURCE_DIR") + QLatin1Char('/') + relativePath);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(source.readAll());
}

} // namespace vt::test
