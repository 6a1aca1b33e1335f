// Private-key text as a person pastes it, and the OpenSSH container inside it, through the block and
// container readers and the whole key tool (libssh included). The tool fails only with its three
// problems, agrees with itself on whether a key is encrypted, and what the readers accept writes
// back to the same. Any other exception, a broken promise or a crash is a finding.
#include "data/ssh/open_ssh_key_tool.h"
#include "data/ssh/openssh_key_text.h"

#include <cstdlib>

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

const vt::OpenSshKeyTool tool;

// Derivations of many rounds are slow by design; their cost is linear, not a parser's concern.
bool quickToOpen(QByteArrayView text)
{
    const std::optional<vt::KeyBlock> block = vt::firstKeyBlock(text);
    if (!block || block->label != vt::KeyLabel::openSsh)
        return true;
    const std::optional<vt::OpenSshContainer> container = vt::readOpenSshContainer(block->body);
    const std::optional<vt::BcryptOptions> options =
        container ? vt::readBcryptOptions(container->kdfOptions) : std::nullopt;
    return !options || options->rounds <= 4;
}

void useTool(const QByteArray &text)
{
    const QString pem = QString::fromUtf8(text);
    const bool encrypted = tool.isEncrypted(pem);
    try {
        const vt::ParsedKey key = tool.parse(pem, QStringLiteral("c"));
        check(!encrypted && !key.publicKey.isEmpty());
        check(key.type == u"ed25519" || key.type == u"ecdsa" || key.type == u"rsa");
    } catch (const vt::KeyReadError &e) {
        check((e.problem() == vt::KeyProblem::needsPassphrase) == encrypted);
    }
    if (!encrypted || !quickToOpen(text))
        return;
    try {
        (void)tool.parse(pem, QString(), QStringLiteral("pw"));
    } catch (const vt::KeyReadError &e) {
        check(e.problem() != vt::KeyProblem::needsPassphrase);
    }
}

void readBlock(const QByteArray &text)
{
    const std::optional<vt::KeyBlock> block = vt::firstKeyBlock(text);
    if (!block)
        return;
    check(!block->body.isEmpty());
    const std::optional<vt::KeyBlock> again = vt::firstKeyBlock(block->armoured());
    check(again && again->label == block->label && again->body == block->body);
    check(again->headers.size() == block->headers.size());
}

void readContainer(QByteArrayView bytes)
{
    const std::optional<vt::OpenSshContainer> container = vt::readOpenSshContainer(bytes);
    if (!container)
        return;
    const QByteArray written = vt::writeOpenSshContainer(*container);
    check(bytes.startsWith(written));
    (void)vt::readBcryptOptions(container->kdfOptions);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // As pasted text, and as a container's bytes armoured the way a key file carries them.
    readBlock(bytes);
    useTool(bytes);
    readContainer(bytes);
    const QByteArray armoured = vt::armourOpenSsh(bytes);
    if (quickToOpen(armoured))
        useTool(armoured);
    return 0;
}
