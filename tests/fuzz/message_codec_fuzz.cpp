// Messages between runner and app as bytes: decoding anything gives a value or a CodecError, and
// a decoded value encodes to bytes that decode to the same value.
#include "engine/message_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QVariant value;
    try {
        value = vt::MessageCodec::decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const vt::CodecError &) {
        return 0;
    }
    const QByteArray bytes = vt::MessageCodec::encode(value);
    if (vt::MessageCodec::encode(vt::MessageCodec::decode(bytes)) != bytes)
        std::abort();
    return 0;
}
