/*
 * Turns the payload of an OSC 9 or 777 sequence into a title and body fit to show. The bytes are
 * cut to their limit first, then split according to the command, and `plain` cleans each piece
 * before its length is measured.
 */
#include "domain/terminal/program_notice.h"

#include <QByteArray>

#include <algorithm>

namespace vt {

namespace {

// Readable text only, on one line, cut without splitting a surrogate pair.
QString plain(QByteArrayView bytes, qsizetype limit)
{
    QString text = QString::fromUtf8(bytes);
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\t')
            c = u' ';
    }
    // Line feeds and tabs are controls too, so without the loop above "a\nb" would end up as "ab".
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    text = text.simplified();
    if (text.size() > limit) {
        // With a limit of 120, a high surrogate at index 119 is left out too, keeping 119 units;
        // the ellipsis comes on top.
        text.truncate(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
        text += u'…';
    }
    return text;
}

} // namespace

std::optional<ProgramNotice> programNotice(int command, QByteArrayView payload)
{
    payload = payload.first(std::min(payload.size(), maxNoticePayload));
    ProgramNotice notice;
    if (command == 9) {
        // "9;4;1;50" and the other numbered forms are no notices.
        const auto digits = std::find_if(payload.begin(), payload.end(), [](char c) { return c < '0' || c > '9'; });
        // "42" is refused as well, but "3 tests failed" passes, its digit being followed by a
        // space.
        if (digits != payload.begin() && (digits == payload.end() || *digits == ';'))
            return std::nullopt;
        notice.body = plain(payload, maxNoticeBody);
    } else if (command == 777) {
        const QByteArrayView kind("notify;");
        if (!payload.startsWith(kind))
            return std::nullopt;
        const QByteArrayView rest = payload.sliced(kind.size());
        const qsizetype separator = rest.indexOf(';');
        // Only the first ";" splits: "a;b;c" gives title "a" and body "b;c".
        notice.title = plain(separator < 0 ? rest : rest.first(separator), maxNoticeTitle);
        if (separator >= 0)
            notice.body = plain(rest.sliced(separator + 1), maxNoticeBody);
    } else {
        return std::nullopt;
    }
    if (notice.title.isEmpty() && notice.body.isEmpty())
        return std::nullopt;
    return notice;
}

} // namespace vt
