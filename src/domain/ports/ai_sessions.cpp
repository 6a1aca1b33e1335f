/*
 * Gives each session state its fixed wire text; the switch has no default, and a value outside the
 * enumeration yields a null QString.
 */
#include "domain/ports/ai_sessions.h"

namespace vt {

QString aiSessionStateWireName(AiSessionState state)
{
    switch (state) {
    case AiSessionState::connecting:
        return QStringLiteral("connecting");
    case AiSessionState::waitingForPerson:
        return QStringLiteral("waiting_for_person");
    case AiSessionState::connected:
        return QStringLiteral("connected");
    case AiSessionState::closed:
        return QStringLiteral("closed");
    }
    return {};
}

} // namespace vt
