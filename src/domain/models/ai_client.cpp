/*
 * Picks the name to show; a display name with padding is returned untrimmed.
 */
#include "domain/models/ai_client.h"

namespace vt {

QString PairedAi::shownName() const
{
    return displayName && !displayName->trimmed().isEmpty() ? *displayName : name;
}

} // namespace vt
