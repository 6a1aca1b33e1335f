#pragma once
// Rules on a host alone: which of its fields are invalid, and the form of a tag.

#include "domain/models/host.h"

#include <QList>
#include <QString>

#include <optional>

namespace vt {

// The host fields that can be invalid, in the order they are checked.
enum class HostFieldError { name, address, port, username, key };

// The invalid fields of `host`, in check order; empty when it is valid. Name and user must not be
// blank; the address must not be blank nor hold white space anywhere (leading space included);
// the port lies in 1..65535; key auth needs a non-empty key id. Passwords, memo, tags and the AI
// account are not checked.
QList<HostFieldError> validateHost(const Host &host);

// A tag as typed, made storable: trimmed, leading "#" signs dropped, inner white-space runs
// turned into "-", cut to 30 code units (never inside a surrogate pair). Letter case is kept.
// None when nothing is left.
std::optional<QString> normalizeTag(const QString &text);

} // namespace vt
