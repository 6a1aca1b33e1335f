#pragma once

#include <QString>

namespace vt {

// Fresh random identifier (RFC 4122 version 4), lower-case 8-4-4-4-12.
QString newUuidV4();

// Identifier that every machine of the same person computes alike from a text: a UUID (any case,
// with or without dashes) is taken as its own bytes, any other text is folded with FNV-1a over its
// UTF-16 code units; the bytes are then tagged and marked version 8.
QString derivedUuid(const QString &text);

} // namespace vt
