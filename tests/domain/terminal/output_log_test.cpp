#include "domain/terminal/output_log.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

QString readAll(const OutputLog &log)
{
    return log.read(log.start(), 1 << 30).text;
}

TEST(OutputLog, AppliesInLineEdits)
{
    struct Case {
        const char *name;
        QString input;
        QString text;    // completed text
        QString pending; // the line still being built
    };
    const QString esc = QStringLiteral("\x1b");
    const Case cases[] = {
        {"carriage return redraws",
         QStringLiteral("ab\rc\n"), QStringLiteral("cb\n"), {}},
         {"CR LF keeps the line",
          QStringLiteral("ab\r\n"), QStringLiteral("ab\n"), {}},
          {"backspace moves back without erasing",
           QStringLiteral("abc\b\bX\n"), QStringLiteral("aXc\n"), {}},
           {"backspace stops at column 0",
            QStringLiteral("\b\ba\n"), QStringLiteral("a\n"), {}},
            {"colours vanish", esc + u"[31mred" + esc + u"[0m\n", QStringLiteral("red\n"), {}},
            {"a move past the line's end pads it with spaces, not what a longer line left",
             u"abcdefgh\n" + esc + u"[5Cx\n", QStringLiteral("abcdefgh\n     x\n"), {}},
             {"title ended by BEL", esc + u"]0;title\x07ok\n", QStringLiteral("ok\n"), {}},
              {"title ended by ESC backslash", esc + u"]2;title" + esc + u"\\ok\n", QStringLiteral("ok\n"), {}},
               {"ESC inside a string keeps it open",
                esc + u"]0;a" + esc + u"xb\nstill" + esc + u"\\ok\n",
                QStringLiteral("ok\n"), {}},
                {"DCS, PM and APC strings",
                 esc + u"Pq#0\x07" + esc + u"^pm\x07" + esc + u"_apc\x07" + esc + u"Xsos\x07z\n",
                 QStringLiteral("z\n"), {}},
                 {"charset designation", esc + u"(Bx" + esc + u")0y\n", QStringLiteral("xy\n"), {}},
                  {"two-character escapes",
                   esc + u"7a" + esc + u"8b" + esc + u"=c" + esc + u"Md\n",
                   QStringLiteral("abcd\n"), {}},
                   {"cursor to column 5", esc + u"[5Gx\n", QStringLiteral("    x\n"), {}},
                    {"cursor to column 0 and default",
                     QStringLiteral("abc") + esc + u"[0GX" + esc + u"[GY\n", QStringLiteral("Ybc\n"), {}},
                     {"cursor forward pads",
                      QStringLiteral("a") + esc + u"[3Cb" + esc + u"[Cc\n", QStringLiteral("a   b c\n"), {}},
                      {"cursor back, never below 0",
                       QStringLiteral("abcd") + esc + u"[2DX" + esc + u"[99DY\n", QStringLiteral("YbXd\n"), {}},
                       {"composite parameters count as 1",
                        QStringLiteral("abcd") + esc + u"[1;5DX" + esc + u"[?2DY\n", QStringLiteral("abcY\n"), {}},
                        {"erase to end",
                         QStringLiteral("abcdef") + esc + u"[3D" + esc + u"[K\n", QStringLiteral("abc\n"), {}},
                         {"erase to end with 0",
                          QStringLiteral("abcdef") + esc + u"[3D" + esc + u"[0K\n", QStringLiteral("abc\n"), {}},
                          {"erase to start keeps the cell under the column",
                           QStringLiteral("abcdef") + esc + u"[3D" + esc + u"[1K\n", QStringLiteral("   def\n"), {}},
                           {"erase line keeps the column",
                            QStringLiteral("abcdef") + esc + u"[2Kx\n", QStringLiteral("      x\n"), {}},
                            {"unknown erase form does nothing",
                             QStringLiteral("abc") + esc + u"[2D" + esc + u"[3K" + esc + u"[?2K\n",
                                            QStringLiteral("abc\n"), {}},
                             {"CR then erase redraws a progress line",
                              QStringLiteral("10%\r") + esc + u"[K" + u"5\n", QStringLiteral("5\n"), {}},
                              {"other finals do nothing",
                               QStringLiteral("ab") + esc + u"[2J" + esc + u"[Ac" + esc + u"[?25l\n",
                                              QStringLiteral("abc\n"), {}},
                               {"controls are dropped, tab is a character",
                                QStringLiteral("a\x01\x07\x0b\x0c\x7f\tb\n"), QStringLiteral("a\tb\n"), {}},
                                {"controls inside CSI belong to its parameters",
                                 esc + u"[1\n" + u"Cx\n",
                                 QStringLiteral(" x\n"), {}},
                                 {"line without a feed stays pending",
                                  QStringLiteral("one\n$ "), QStringLiteral("one\n"), QStringLiteral("$ ")},
                                                 {"pending after CR",
                                                  QStringLiteral("abc\rX"), {}, QStringLiteral("Xbc")},
                                                  {"wide characters are one column",
                                                   QStringLiteral("한글\rX\n"), QStringLiteral("X글\n"), {}},
                                                   {"characters outside the BMP are one column",
                                                    QStringLiteral("😀a\bb\n"), QStringLiteral("😀b\n"), {}},
                                                   };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutputLog log;
        log.add(c.input);
        EXPECT_EQ(readAll(log), c.text + c.pending);
        EXPECT_EQ(log.pending(), c.pending);
        EXPECT_EQ(log.end(), c.text.size());
    }
}

TEST(OutputLog, CarriesStateAcrossPieces)
{
    // Every split point of the same input reads the same as the whole.
    const QString input = QStringLiteral("abcdef\x1b[3D\x1b[2Kx\r\n\x1b]0;t\x1b\\y😀\x1b[1;31mz\x1b[0m\n");
    OutputLog whole;
    whole.add(input);
    const QString expected = readAll(whole);
    EXPECT_EQ(expected, QStringLiteral("   x\ny😀z\n"));
    for (qsizetype cut = 1; cut < input.size(); ++cut) {
        SCOPED_TRACE(cut);
        OutputLog log;
        log.add(input.left(cut));
        log.add(input.mid(cut));
        EXPECT_EQ(readAll(log), expected);
        EXPECT_EQ(log.end(), whole.end());
    }
}

TEST(OutputLog, ReadsUtf8BytesSplitAnywhere)
{
    // The same stream as bytes reads as its text, whatever the pieces; a character's bytes may
    // be split, and malformed bytes read as U+FFFD without swallowing what follows.
    const QByteArray input = QByteArrayLiteral("ab\xed\x95\x9c\x1b[2D\x1b[K\xf0\x9f\x98\x80\x1b]0;\xed\x95\x9c\x07x\n"
                                               "\xff\xf0\x9f\x98\n\xc3(\x1b[\xc3\xa9Ky\xed\xa0\x80\n");
    const QString expected = QStringLiteral("a😀x\n\uFFFD\uFFFD\n\uFFFD(y\uFFFD\uFFFD\uFFFD\n");
    OutputLog whole;
    whole.add(QByteArrayView(input));
    EXPECT_EQ(readAll(whole), expected);
    for (qsizetype cut = 1; cut < input.size(); ++cut) {
        SCOPED_TRACE(cut);
        OutputLog log;
        log.add(QByteArrayView(input).first(cut));
        log.add(QByteArrayView(input).sliced(cut));
        EXPECT_EQ(readAll(log), expected);
    }
}

TEST(OutputLog, ReadsRunsOfTextWhateverStopsThem)
{
    // Runs of printable ASCII are read sixteen bytes at a time and three-byte characters at once:
    // whatever ends a run, at any place in a block, reads as it would alone.
    const struct {
        QByteArray bytes;
        const char *text;
    } stoppers[] = {
        {"\x1f", ""},                  // a control that shows nothing
        {"\x7f", ""},                  // DEL
        {"\t", "\t"},
        {"\x80", "\uFFFD"},            // a stray continuation byte
        {"\xc3\xa9", "\u00e9"},
        {"\xe0\xa0\x80", "\u0800"},    // the first three-byte character
        {"\xe0\x80\x80", "\uFFFD\uFFFD\uFFFD"}, // overlong
        {"\xed\x9f\xbf", "\ud7ff"},    // just below the surrogates
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"\xee\x80\x80", "\ue000"},    // just above them
        {"\xef\xbc\x81", "\uff01"},
        {"\xea\xb0", "\uFFFD"},        // cut short by ASCII
        {"\xf0\x9f\x98\x80", "😀"},
    };
    // 48 bytes: three blocks of 16, six of 8.
    const QByteArray ascii = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
    // The same text over a longer line, from its start: overwritten, with the old line's end kept.
    const qsizetype oldLength = 64;
    for (const auto &s : stoppers) {
        for (qsizetype at = 0; at <= 34; ++at) {
            SCOPED_TRACE(testing::Message() << s.bytes.toHex().constData() << " at " << at);
            const QByteArray input = ascii.first(at) + s.bytes + ascii.sliced(at);
            const QString text = QString::fromUtf8(ascii.first(at)) + QString::fromUtf8(s.text)
                                 + QString::fromUtf8(ascii.sliced(at));
            OutputLog log;
            log.add(QByteArrayView(QByteArray(input + '\n')));
            EXPECT_EQ(readAll(log), text + u'\n');

            OutputLog over;
            over.add(QByteArrayView(QByteArray(QByteArray(oldLength, '.') + '\r' + input + '\n')));
            EXPECT_EQ(readAll(over), text + QString(oldLength - text.toUcs4().size(), u'.') + u'\n');
        }
    }
}

TEST(OutputLog, ControlSequencesOfAnyLengthEndWhereTheirFinalByteIs)
{
    // Parameters are passed over sixteen bytes at a time: a final byte anywhere in a block ends the
    // sequence, and only the sequences the log acts on take their count.
    for (int length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        const QByteArray params = QByteArray("1;").repeated(length).first(length);
        OutputLog log;
        log.add(QByteArrayView(QByteArray("abcdef\x1b[" + params + "m\x1b[" + params + "Dxy\x1b[" + params + "Cz\n")));
        // "1;1;..." is not one count, so it moves by one, as "1" and nothing at all do.
        EXPECT_EQ(readAll(log), QStringLiteral("abcdexy z\n"));
    }
}

TEST(OutputLog, PiecesKeepTheWholeTextAndTrimByEntries)
{
    // A fuzz finding: malformed UTF-8 among line feeds, more than the capacity in all. Whole and in
    // pieces the text, its end and the pending line are the same; only the start differs, since
    // each add's text is one entry and trimming drops whole entries while more than one is kept.
    const QByteArray ff = QByteArray(1, '\xff');
    const QByteArray nul(1, '\0');
    const QByteArray input = "helwwwww\x89\x81www" + ff.repeated(11) + QByteArray(8, '\n') + ff.repeated(12) + "\x81"
                             + nul + ff.repeated(10) + QByteArray(17, 'w') + "lh" + nul + "\n\n\x80 " + nul;
    const QString fffd(1, QChar(0xFFFD));
    const QString text = u"helwwwww" + fffd.repeated(2) + u"www" + fffd.repeated(11) + QString(8, u'\n')
                         + fffd.repeated(23) + QString(17, u'w') + u"lh\n\n";
    const std::int64_t capacity = 64;

    OutputLog whole(capacity);
    whole.add(QByteArrayView(input));
    EXPECT_EQ(whole.start(), 0); // the one entry is kept whole, past the capacity
    EXPECT_EQ(readAll(whole), text + fffd + u' ');
    EXPECT_EQ(whole.pending(), fffd + u' ');

    for (const qsizetype size : {1, 2, 3, 7, 17}) {
        SCOPED_TRACE(size);
        OutputLog pieces(capacity);
        for (qsizetype at = 0; at < input.size(); at += size)
            pieces.add(QByteArrayView(input).sliced(at, std::min(size, input.size() - at)));
        EXPECT_EQ(pieces.end(), whole.end());
        EXPECT_EQ(pieces.pending(), whole.pending());
        EXPECT_GT(pieces.start(), 0);
        EXPECT_LE(pieces.end() - pieces.start(), capacity);
        EXPECT_EQ(readAll(pieces), text.sliced(qsizetype(pieces.start())) + whole.pending());
    }
}

TEST(OutputLog, ReadsByCursor)
{
    OutputLog log;
    log.add(QStringLiteral("ab\rc\n"));
    OutputRead r = log.read(0, 100);
    EXPECT_EQ(r.text, QStringLiteral("cb\n"));
    EXPECT_EQ(r.nextCursor, 3);
    EXPECT_FALSE(r.truncated);
    EXPECT_FALSE(r.lost);

    log.add(QStringLiteral("line2\nprompt$ "));
    r = log.read(3, 3);
    EXPECT_EQ(r.text, QStringLiteral("lin"));
    EXPECT_EQ(r.nextCursor, 6);
    EXPECT_TRUE(r.truncated);

    // Not truncated: the pending line fills what room is left, and never advances the cursor.
    r = log.read(6, 5);
    EXPECT_EQ(r.text, QStringLiteral("e2\npr"));
    EXPECT_EQ(r.nextCursor, 9);
    EXPECT_FALSE(r.truncated);

    r = log.read(log.end(), 100);
    EXPECT_EQ(r.text, QStringLiteral("prompt$ "));
    EXPECT_EQ(r.nextCursor, log.end());

    r = log.read(log.end() + 50, 100);
    EXPECT_EQ(r.text, QStringLiteral("prompt$ "));
    EXPECT_EQ(r.nextCursor, log.end());

    // The same line comes again, completed, once its feed arrives.
    log.add(QStringLiteral("ls\n"));
    r = log.read(9, 100);
    EXPECT_EQ(r.text, QStringLiteral("prompt$ ls\n"));
    EXPECT_EQ(r.nextCursor, log.end());
}

TEST(OutputLog, CountsUtf16Units)
{
    OutputLog log;
    log.add(QStringLiteral("😀x\n"));
    EXPECT_EQ(log.end(), 4);

    // A cut never splits a surrogate pair while more text follows.
    log.add(QStringLiteral("😀😀\n"));
    OutputRead r = log.read(4, 3);
    EXPECT_EQ(r.text, QStringLiteral("😀"));
    EXPECT_EQ(r.nextCursor, 6);
    EXPECT_TRUE(r.truncated);
    r = log.read(r.nextCursor, 3);
    EXPECT_EQ(r.text, QStringLiteral("😀\n"));
    EXPECT_EQ(r.nextCursor, 9);

    // A pair split across two pieces is still one character.
    OutputLog split;
    const QString face = QStringLiteral("😀");
    split.add(QStringLiteral("ab") + face.left(1));
    split.add(face.mid(1) + u"\b!\n");
    EXPECT_EQ(readAll(split), QStringLiteral("ab!\n"));
}

TEST(OutputLog, TrimsToCapacity)
{
    OutputLog log(10);
    log.add(QStringLiteral("12345678\n"));
    log.add(QStringLiteral("abcdefgh\n"));
    EXPECT_EQ(log.start(), 9);
    EXPECT_EQ(log.end(), 18);
    const OutputRead r = log.read(0, 100);
    EXPECT_TRUE(r.lost);
    EXPECT_EQ(r.text, QStringLiteral("abcdefgh\n"));
    EXPECT_EQ(r.nextCursor, 18);
    EXPECT_FALSE(log.read(9, 100).lost);

    // One add that completes more than the capacity is kept whole until the next entry.
    OutputLog big(10);
    big.add(QStringLiteral("aaaaaaaaa\nbbbbbbbbb\nccccccccc\n"));
    EXPECT_EQ(big.start(), 0);
    EXPECT_EQ(big.end(), 30);
    big.add(QStringLiteral("d\n"));
    EXPECT_EQ(big.start(), 30);
    EXPECT_EQ(readAll(big), QStringLiteral("d\n"));

    // A prompt without a line feed stays pending and counts for no cursor.
    big.add(QStringLiteral("$ "));
    EXPECT_EQ(big.end(), 32);
    const OutputRead p = big.read(big.end(), 100);
    EXPECT_EQ(p.text, QStringLiteral("$ "));
    EXPECT_EQ(p.nextCursor, 32);
}

TEST(OutputLog, CapsHugeCursorMoves)
{
    OutputLog log;
    log.add(QStringLiteral("\x1b[999999999Cx\x1b[2147483647Gy\x1b[99999999999999999999Cz\n"));
    const QString text = readAll(log);
    // Each move past the limit can only add the one character that follows it.
    EXPECT_LE(text.size(), OutputLog::columnLimit + 4);
    EXPECT_TRUE(text.endsWith(u"z\n"));
    // An overlong parameter text is not a count.
    log.add(QStringLiteral("ab\x1b[") + QString(100, u'1') + u"Dc\n");
    EXPECT_TRUE(readAll(log).endsWith(u"ac\n"));
}

TEST(OutputLog, ALongLineWrapsIntoEntriesAsATerminalWould)
{
    const int wrap = OutputLog::wrapLength;
    // Text past the wrap length goes on in a new row: a carriage return then redraws only that row.
    OutputLog log;
    log.add(QString(wrap, u'a') + u"bc\rX");
    EXPECT_EQ(log.end(), wrap);
    EXPECT_EQ(log.pending(), QStringLiteral("Xc"));
    log.add(QStringLiteral("\n"));
    EXPECT_EQ(readAll(log), QString(wrap, u'a') + u"Xc\n");

    // 64 Mi characters without a line feed, in pty-sized pieces, stay within the capacity.
    OutputLog flood;
    const QString piece(65'536, u'x');
    const std::int64_t total = std::int64_t(64) << 20;
    for (std::int64_t fed = 0; fed < total; fed += piece.size())
        flood.add(piece);
    EXPECT_LE(flood.end() - flood.start(), flood.capacity());
    EXPECT_LT(flood.pending().size(), wrap);
    EXPECT_EQ(flood.end() + flood.pending().size(), total); // every character was counted
    const OutputRead r = flood.read(flood.start(), flood.capacity());
    EXPECT_EQ(r.text.count(u'x'), r.text.size());
    EXPECT_TRUE(flood.read(0, 10).lost);
}

TEST(OutputLog, ProgressRedrawsLeaveTheFinalText)
{
    // A download progress stream as wget and apt draw it: CR redraws and erase-to-end.
    QString stream = QStringLiteral("--2024-05-01--  https://example.test/f.iso\r\nSaving to: ‘f.iso’\r\n\r\n");
    for (int pct = 0; pct <= 100; pct += 5) {
        const QString bar = QString(pct / 5, u'=') + u'>' + QString(20 - pct / 5, u' ');
        stream += QStringLiteral("\rf.iso %1%[%2] %3M  1.2MB/s    eta %4s\x1b[K") .arg(pct, 3).arg(bar).arg(pct * 3).arg(100 - pct);
    }
    stream += QStringLiteral("\r\n\r\nDone.\r\n\x1b[0m\x1b[?25h");
    stream += QStringLiteral("\r\x1b[KProgress: [ 30%]\x1b[1A\r\x1b[KProgress: [100%]\r\x1b[K\r\n");
    OutputLog log;
    // Delivered in small chunks, as a pty read would.
    for (qsizetype i = 0; i < stream.size(); i += 7)
        log.add(stream.mid(i, 7));
    EXPECT_EQ(readAll(log), QStringLiteral("--2024-05-01--  https://example.test/f.iso\nSaving to: ‘f.iso’\n\n"
                             "f.iso 100%[====================>] 300M  1.2MB/s    eta 0s\n\nDone.\n\n"));
}

} // namespace
} // namespace vt
