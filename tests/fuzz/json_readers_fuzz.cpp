// Answers of the account service: the JSON parser, its text round trip, and the wire readers of
// items, the vault record and stream events. A malformed or mistyped answer must be a
// JsonReadError; any other exception or a crash is a finding.
#include "data/remote/term_items_client.h"
#include "data/remote/wire_reads.h"
#include "domain/models/json.h"
#include "domain/ports/term_vault_api.h"
#include "domain/rules/event_stream_parser.h"

#include <cstdlib>

namespace {

template<typename Read>
void tryRead(Read read)
{
    try {
        read();
    } catch (const vt::JsonReadError &) {
    }
}

// The readers as they meet an answer: the body itself, and each element of a list in it.
void readAll(const vt::Json &body)
{
    using namespace vt;
    tryRead([&] { (void)TermItemsClient::readPull(body, 7); });
    tryRead([&] { (void)TermItemsClient::readPush(body); });
    tryRead([&] { (void)TermItemsClient::readRevisions(body); });
    tryRead([&] { (void)VaultRecord::fromJson(body); });
    if (!body.is_object())
        return;
    for (const char *key : {"rev", "seq", "last_seq", "updated_at", "items"}) {
        tryRead([&] { (void)wire::requireNumber(body, key); });
        tryRead([&] { (void)wire::optNumber(body, key); });
        tryRead([&] { (void)wire::optDate(body, key); });
        tryRead([&] { (void)wire::listOrEmpty(body, key); });
        (void)wire::lenientDate(body, key);
        (void)wire::isTrue(body, key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    vt::Json body;
    try {
        body = vt::parseJson(text);
    } catch (const vt::JsonReadError &) {
        return 0;
    }
    // What is written reads back the same.
    if (vt::parseJson(vt::dumpJson(body)) != body)
        std::abort();
    readAll(body);
    if (body.is_object())
        for (const auto &[key, value] : body.items())
            readAll(value);

    // The same text as the data of each event the stream knows.
    const QString eventData = QString::fromUtf8(text);
    for (const char *name : {"items", "logs", "output", "vault", "vault_reset", "device_revoked", "velmar-restart"})
        (void)vt::readStreamEvent(vt::StreamEvent{QString::fromLatin1(name), eventData}, QStringLiteral("device-1"));
    return 0;
}
