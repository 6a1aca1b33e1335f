#pragma once

#include <QByteArray>
#include <QVariant>

#include <stdexcept>

namespace vt {

class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The message codec of the channels between runner and app: null, bool, 64-bit integer, real,
// string, list and string-keyed map. Nothing else crosses; anything else is a CodecError at the
// sender. Values cross as bytes, so neither side can hold on to the other's objects.
class MessageCodec
{
public:
    static QByteArray encode(const QVariant &value);
    static QVariant decode(const QByteArray &bytes);
    // Encode then decode: the value exactly as the other side will see it.
    static QVariant roundTrip(const QVariant &value) { return decode(encode(value)); }
};

} // namespace vt
