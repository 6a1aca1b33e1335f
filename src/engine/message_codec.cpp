/*
 * Turns a QVariant tree into tagged bytes and back. Encoding walks the value recursively and puts
 * a tag byte before each one; decoding reads a tag, picks the payload type from it and recurses in
 * the same way for lists and maps. Both directions use a QDataStream pinned to one stream version,
 * so the writing and reading halves have to change together. A value or message that does not fit
 * the format ends in a CodecError.
 */
#include "engine/message_codec.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace vt {
namespace {

// These numbers are the byte format: write emits them and read switches on them, so a new kind
// needs a case in both. False and True carry no payload, the tag is the value.
enum Tag : quint8 { Null = 0, False = 1, True = 2, Int = 3, Real = 4, String = 5, List = 6, Map = 7 };

void write(QDataStream &out, const QVariant &v, int depth)
{
    // Bounds the recursion. The outermost value has depth 0, so a value 64 levels down still
    // passes and one at level 65 throws.
    if (depth > 64)
        throw CodecError("message nests too deeply");
    if (!v.isValid()) {
        out << quint8(Null);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Nullptr:
        out << quint8(Null);
        return;
    case QMetaType::Bool:
        out << quint8(v.toBool() ? True : False);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out << quint8(Int) << qint64(v.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Checked before the cast, because a larger number would turn negative in a qint64:
        // 9223372036854775807 passes, 9223372036854775808 throws.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            throw CodecError("integer out of range");
        out << quint8(Int) << qint64(u);
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out << quint8(Real) << v.toDouble();
        return;
    case QMetaType::QString:
        out << quint8(String) << v.toString();
        return;
    // A QStringList is written as a plain list, so the receiver gets a QVariantList of strings.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        out << quint8(List) << quint32(list.size());
        for (const QVariant &item : list)
            write(out, item, depth + 1);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        out << quint8(Map) << quint32(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out << it.key();
            write(out, it.value(), depth + 1);
        }
        return;
    }
    default:
        throw CodecError(std::string("type cannot cross a channel: ") + v.metaType().name());
    }
}

QVariant read(QDataStream &in, int depth)
{
    if (depth > 64)
        throw CodecError("message nests too deeply");
    quint8 tag = 0;
    in >> tag;
    // A failed read leaves the tag at 0, which is Null; without this test a message cut short here
    // would decode as null.
    if (in.status() != QDataStream::Ok)
        throw CodecError("truncated message");
    switch (tag) {
    case Null:
        return QVariant::fromValue(nullptr);
    case False:
        return QVariant(false);
    case True:
        return QVariant(true);
    case Int: {
        qint64 i = 0;
        in >> i;
        return QVariant(qlonglong(i));
    }
    case Real: {
        double d = 0;
        in >> d;
        return QVariant(d);
    }
    case String: {
        QString s;
        in >> s;
        // QDataStream keeps null and empty strings apart; here both come out as a non-null empty
        // string.
        return QVariant(s.isNull() ? QStringLiteral("") : s);
    }
    case List: {
        quint32 n = 0;
        in >> n;
        QVariantList list;
        // The count comes from the message, so nothing is reserved for it. A count of 1000
        // followed by two items ends at the third, where read finds no tag and throws.
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i)
            list.append(read(in, depth + 1));
        return list;
    }
    case Map: {
        quint32 n = 0;
        in >> n;
        QVariantMap map;
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            QString key;
            in >> key;
            map.insert(key, read(in, depth + 1));
        }
        return map;
    }
    default:
        throw CodecError("unknown value tag");
    }
}

} // namespace

QByteArray MessageCodec::encode(const QVariant &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    write(out, value, 0);
    return bytes;
}

QVariant MessageCodec::decode(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QVariant v = read(in, 0);
    // read tests the stream only after a tag, so this catches a payload cut short, such as an Int
    // tag followed by three bytes.
    if (in.status() != QDataStream::Ok)
        throw CodecError("truncated message");
    return v;
}

} // namespace vt
