#include "data/local/gzip.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace vt {
namespace {

constexpr int kLevel = 6;
constexpr int kMemLevel = 8;
constexpr int kGzipWindow = 15 + 16; // 15-bit window, gzip wrapper
// zlib counts in uInt; feed and drain in pieces well inside it.
constexpr qsizetype kStep = 1 << 20;

struct DeflateEnd {
    void operator()(z_stream *s) const
    {
        deflateEnd(s);
        delete s;
    }
};
struct InflateEnd {
    void operator()(z_stream *s) const
    {
        inflateEnd(s);
        delete s;
    }
};

Bytef *zlibBytes(QByteArrayView data)
{
    return reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
}

} // namespace

QByteArray gzipCompress(QByteArrayView data)
{
    auto *raw = new z_stream{};
    if (deflateInit2(raw, kLevel, Z_DEFLATED, kGzipWindow, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete raw;
        throw std::runtime_error("deflateInit2 failed");
    }
    const std::unique_ptr<z_stream, DeflateEnd> stream(raw);
    QByteArray out;
    // One pass into a buffer of the bound is the common case; pieces keep the counters in range.
    out.resize(qsizetype(deflateBound(raw, uLong(std::min(data.size(), kStep)))) + 64);
    qsizetype written = 0;
    qsizetype fed = 0;
    int flush = Z_NO_FLUSH;
    for (;;) {
        if (raw->avail_in == 0 && flush == Z_NO_FLUSH) {
            const qsizetype piece = std::min(kStep, data.size() - fed);
            raw->next_in = zlibBytes(data.sliced(fed, piece));
            raw->avail_in = uInt(piece);
            fed += piece;
            if (fed == data.size())
                flush = Z_FINISH;
        }
        if (out.size() - written < 64)
            out.resize(out.size() + std::max<qsizetype>(out.size() / 2, 4096));
        const qsizetype room = std::min(out.size() - written, kStep);
        raw->next_out = reinterpret_cast<Bytef *>(out.data() + written);
        raw->avail_out = uInt(room);
        const int rc = deflate(raw, flush);
        written += room - qsizetype(raw->avail_out);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw std::runtime_error("deflate failed");
    }
    out.truncate(written);
    // The buffer was sized for incompressible input: a member that waits (the recorder's, for its
    // turn to be stored) would keep that whole size, often ten times its own. Shrinking in place is
    // cheap.
    out.squeeze();
    return out;
}

std::optional<Gunzipped> gzipDecompress(QByteArrayView data, qsizetype limit)
{
    auto *raw = new z_stream{};
    if (inflateInit2(raw, kGzipWindow) != Z_OK) {
        delete raw;
        throw std::runtime_error("inflateInit2 failed");
    }
    const std::unique_ptr<z_stream, InflateEnd> stream(raw);
    Gunzipped result;
    QByteArray &out = result.bytes;
    qsizetype written = 0;
    qsizetype fed = 0;
    for (;;) {
        if (raw->avail_in == 0 && fed < data.size()) {
            const qsizetype piece = std::min(kStep, data.size() - fed);
            raw->next_in = zlibBytes(data.sliced(fed, piece));
            raw->avail_in = uInt(piece);
            fed += piece;
        }
        if (written == limit) {
            // Full: one more byte of output tells a member that ends here from one that goes on.
            char probe = 0;
            raw->next_out = reinterpret_cast<Bytef *>(&probe);
            raw->avail_out = 1;
            const int rc = inflate(raw, Z_NO_FLUSH);
            if (raw->avail_out == 0) {
                result.cut = true;
                break;
            }
            if (rc == Z_STREAM_END)
                break;
            const bool stuck = rc == Z_BUF_ERROR && raw->avail_in > 0;
            if ((rc != Z_OK && rc != Z_BUF_ERROR) || stuck || (raw->avail_in == 0 && fed == data.size()))
                return std::nullopt;
            continue;
        }
        if (written == out.size())
            out.resize(std::min(limit, std::max<qsizetype>(4096, out.size() * 2)));
        const qsizetype room = std::min(out.size() - written, kStep);
        raw->next_out = reinterpret_cast<Bytef *>(out.data() + written);
        raw->avail_out = uInt(room);
        const int rc = inflate(raw, Z_NO_FLUSH);
        const qsizetype made = room - qsizetype(raw->avail_out);
        written += made;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && made == 0 && raw->avail_in == 0 && fed == data.size())
            return std::nullopt; // the member ends early
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return std::nullopt;
    }
    out.truncate(written);
    return result;
}

} // namespace vt
