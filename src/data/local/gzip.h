#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vt {

// One gzip member of `data`: zlib at level 6, memory level 8, the default strategy and a 15-bit
// window, with the standard gzip header and trailer. Pure; any thread. Throws std::bad_alloc or
// std::runtime_error when zlib cannot start.
QByteArray gzipCompress(QByteArrayView data);

// What one gzip member inflates to.
struct Gunzipped {
    QByteArray bytes;
    bool cut = false; // stopped at the limit; more output followed
};

// Inflates the gzip member that `data` holds, giving at most `limit` bytes. None when the data is
// not gzip, is damaged or ends early (a failed check sum included). Pure; any thread.
std::optional<Gunzipped> gzipDecompress(QByteArrayView data, qsizetype limit);

} // namespace vt
