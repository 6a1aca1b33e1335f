/*
 * Converts private key text to structured blocks and back, layer by layer. On the way in,
 * firstKeyBlock finds and decodes the PEM block, readOpenSshContainer splits an OpenSSH body into
 * fields through SshWireReader, and readBcryptOptions splits the container's KDF options. Writing
 * goes the other way through SshWireWriter and armourOpenSsh. Container fields are views, so the
 * bytes they were read from must stay alive and unchanged while the container is in use.
 */
#include "data/ssh/openssh_key_text.h"

#include "domain/models/secret_bytes.h"

#include <QtEndian>

namespace vt {
namespace {

// The length is given because the NUL belongs to the magic: 14 characters plus the NUL make 15,
// and a view built from the literal alone would end before it.
constexpr QByteArrayView kMagic("openssh-key-v1\0", 15);
constexpr qsizetype kPemLine = 64;
constexpr qsizetype kOpenSshLine = 70;

struct LabelName {
    KeyLabel label;
    QByteArrayView name;
};
// Reading (beginLabel) and writing (nameOf) share this table, so a label missing here would be
// neither recognised nor written with a name.
constexpr LabelName kLabels[] = {
    {KeyLabel::openSsh, "OPENSSH PRIVATE KEY"},
    {KeyLabel::rsa, "RSA PRIVATE KEY"},
    {KeyLabel::ec, "EC PRIVATE KEY"},
};

QByteArrayView nameOf(KeyLabel label)
{
    for (const LabelName &entry : kLabels) {
        if (entry.label == label)
            return entry.name;
    }
    return {};
}

QByteArray boundary(QByteArrayView word, QByteArrayView name)
{
    return "-----" + word.toByteArray() + ' ' + name.toByteArray() + "-----";
}

// The whole trimmed line has to match, so text after the closing dashes makes it no begin line.
std::optional<KeyLabel> beginLabel(QByteArrayView line)
{
    if (!line.startsWith("-----BEGIN "))
        return std::nullopt;
    for (const LabelName &entry : kLabels) {
        if (line == boundary("BEGIN", entry.name))
            return entry.label;
    }
    return std::nullopt;
}

// The views point into `text`. A final line feed yields one more empty line: "a\n" gives "a" and
// "".
QList<QByteArrayView> trimmedLines(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        lines.append(text.sliced(start, end - start).trimmed());
        start = end + 1;
    }
    return lines;
}

// `base64` wrapped into lines of `width`, each ending in a line feed.
void appendWrapped(QByteArray &out, QByteArrayView base64, qsizetype width)
{
    for (qsizetype at = 0; at < base64.size(); at += width) {
        out += base64.sliced(at, std::min(width, base64.size() - at));
        out += '\n';
    }
}

} // namespace

std::optional<std::uint32_t> SshWireReader::u32()
{
    const std::optional<QByteArrayView> bytes = raw(4);
    if (!bytes)
        return std::nullopt;
    // raw has already made sure of four bytes; 00 00 01 02 reads as 258.
    return qFromBigEndian<std::uint32_t>(bytes->data());
}

std::optional<QByteArrayView> SshWireReader::string()
{
    const std::optional<std::uint32_t> size = u32();
    if (!size)
        return std::nullopt;
    // Where qsizetype has 32 bits, a huge length turns negative here, which raw refuses.
    return raw(qsizetype(*size));
}

std::optional<QByteArrayView> SshWireReader::raw(qsizetype size)
{
    // The size is compared with what is left, not added to m_pos, so a hostile length cannot
    // overflow the sum. With 10 bytes and m_pos at 4, a size of 7 fails because 6 are left. The
    // failure sticks, which lets callers make several reads and test just the last.
    if (m_failed || size < 0 || size > m_data.size() - m_pos) {
        m_failed = true;
        return std::nullopt;
    }
    const QByteArrayView out = m_data.sliced(m_pos, size);
    m_pos += size;
    return out;
}

void SshWireWriter::u32(std::uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    m_bytes.append(bytes, 4);
}

void SshWireWriter::string(QByteArrayView value)
{
    u32(std::uint32_t(value.size()));
    m_bytes.append(value);
}

void SshWireWriter::raw(QByteArrayView value)
{
    m_bytes.append(value);
}

std::optional<QByteArray> KeyBlock::header(QByteArrayView name) const
{
    for (const Header &h : headers) {
        if (h.name == name)
            return h.value;
    }
    return std::nullopt;
}

// A body that does not parse as a container counts as not encrypted, so false does not prove that
// the key can be read.
bool KeyBlock::isEncrypted() const
{
    if (label != KeyLabel::openSsh)
        return header("DEK-Info").has_value();
    const std::optional<OpenSshContainer> container = readOpenSshContainer(body);
    return container && container->cipher != "none";
}

QByteArray KeyBlock::armoured() const
{
    const QByteArrayView name = nameOf(label);
    QByteArray out = boundary("BEGIN", name) + '\n';
    for (const Header &h : headers)
        out += h.name + ": " + h.value + '\n';
    // firstKeyBlock reads headers up to the first empty line; without this one it would take the
    // base64 for a header, find no colon and give none.
    if (!headers.isEmpty())
        out += '\n';
    QByteArray base64 = body.toBase64();
    appendWrapped(out, base64, kPemLine);
    // The base64 text is the key in another form, so it is wiped once copied. The returned text
    // still holds the key and is the caller's to wipe.
    wipeSecret(base64);
    out += boundary("END", name) + '\n';
    return out;
}

std::optional<KeyBlock> firstKeyBlock(QByteArrayView text)
{
    const QList<QByteArrayView> lines = trimmedLines(text);
    qsizetype i = 0;
    std::optional<KeyLabel> label;
    // The increment runs once more after a match, so `i` is then at the line after the begin line.
    for (; i < lines.size() && !label; ++i)
        label = beginLabel(lines[i]);
    if (!label)
        return std::nullopt;

    KeyBlock block;
    block.label = *label;
    // A colon is not in the base64 alphabet, so a body line cannot be mistaken for a header.
    if (*label != KeyLabel::openSsh && i < lines.size() && lines[i].contains(':')) {
        for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // A line with no colon or with nothing before it damages the block. No body has been
            // collected yet, so there is nothing to wipe.
            if (colon <= 0)
                return std::nullopt;
            block.headers.append(
                {lines[i].first(colon).trimmed().toByteArray(), lines[i].sliced(colon + 1).trimmed().toByteArray()});
        }
        ++i; // the blank line after the headers
    }
    const QByteArray end = boundary("END", nameOf(*label));
    QByteArray base64;
    for (; i < lines.size(); ++i) {
        if (lines[i] == end) {
            // Strict decoding, since the default skips invalid characters and would turn a damaged
            // body into different bytes.
            auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            wipeSecret(base64);
            if (!decoded || decoded.decoded.isEmpty())
                return std::nullopt;
            block.body = std::move(decoded.decoded);
            return block;
        }
        // Another boundary before the matching end line, such as an end line with a different
        // label, means the block is not whole.
        if (lines[i].startsWith("-----"))
            break;
        base64 += lines[i];
    }
    wipeSecret(base64);
    return std::nullopt;
}

std::optional<OpenSshContainer> readOpenSshContainer(QByteArrayView bytes)
{
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    SshWireReader reader(bytes.sliced(kMagic.size()));
    const std::optional<QByteArrayView> cipher = reader.string();
    const std::optional<QByteArrayView> kdf = reader.string();
    const std::optional<QByteArrayView> kdfOptions = reader.string();
    const std::optional<std::uint32_t> count = reader.u32();
    // A failed reader stays failed, so a count that was read proves that the three strings before
    // it were read too.
    if (!count)
        return std::nullopt;
    OpenSshContainer out{*cipher, *kdf, *kdfOptions, {}, {}};
    // Each blob takes at least its length field, so a count beyond the bytes fails on the way.
    for (std::uint32_t k = 0; k < *count; ++k) {
        const std::optional<QByteArrayView> blob = reader.string();
        if (!blob)
            return std::nullopt;
        out.publicKeys.append(*blob);
    }
    // Bytes after the private section are not looked at and do not fail the read.
    const std::optional<QByteArrayView> section = reader.string();
    if (!section)
        return std::nullopt;
    out.privateSection = *section;
    return out;
}

QByteArray writeOpenSshContainer(const OpenSshContainer &container)
{
    SshWireWriter writer;
    writer.raw(kMagic);
    writer.string(container.cipher);
    writer.string(container.kdf);
    writer.string(container.kdfOptions);
    writer.u32(std::uint32_t(container.publicKeys.size()));
    for (const QByteArrayView blob : container.publicKeys)
        writer.string(blob);
    writer.string(container.privateSection);
    // Moved out of the writer, so that no second copy of the private section is left behind.
    return std::move(writer.bytes());
}

QByteArray armourOpenSsh(QByteArrayView container)
{
    const QByteArrayView name = nameOf(KeyLabel::openSsh);
    QByteArray out = boundary("BEGIN", name) + '\n';
    // Read in place: a copy of the container would be one more unwiped buffer.
    QByteArray base64 = QByteArray::fromRawData(container.data(), container.size()).toBase64();
    appendWrapped(out, base64, kOpenSshLine);
    wipeSecret(base64);
    out += boundary("END", name) + '\n';
    return out;
}

std::optional<BcryptOptions> readBcryptOptions(QByteArrayView options)
{
    SshWireReader reader(options);
    const std::optional<QByteArrayView> salt = reader.string();
    const std::optional<std::uint32_t> rounds = reader.u32();
    if (!rounds)
        return std::nullopt;
    // The salt is copied, so the result does not depend on `options` staying alive. The rounds are
    // returned as read, zero included; limiting them is up to the caller.
    return BcryptOptions{salt->toByteArray(), *rounds};
}

QByteArray writeBcryptOptions(const BcryptOptions &options)
{
    SshWireWriter writer;
    writer.string(options.salt);
    writer.u32(options.rounds);
    return std::move(writer.bytes());
}

} // namespace vt
