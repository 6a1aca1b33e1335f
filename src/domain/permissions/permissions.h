#pragma once

#include "domain/models/instant.h"
#include "domain/models/server_grade.h"
#include "domain/models/work_mode.h"

#include <QString>

#include <optional>

namespace vt {

// What an agent wants to do; each tool maps to one of these.
enum class AiAction {
    status,
    readHosts,
    linkHost,
    listSessions,
    openSession,
    input,
    readOutput,
    closeSession,
    requestWork,
    checkWork,
    reportResult,
    readLogs,
    readPastOutput,
    readSecrets,
    writeSecrets,
    closeTunnel,
    readResources,
};

// Why an action is refused.
enum class Denial { notPaired, stopped, vaultLocked, workModeRequired, workModeExpired, inputHeld };

// "NOT_PAIRED", "STOPPED", …: the code an agent sees.
QString denialCode(Denial denial);

// Allow, or Deny with its reason.
class Verdict
{
public:
    static Verdict allow() { return Verdict(std::nullopt); }
    static Verdict deny(Denial denial) { return Verdict(denial); }

    bool allowed() const { return !m_denial; }
    std::optional<Denial> denial() const { return m_denial; }
    // "Allow" or "Deny(CODE)".
    QString toString() const;
    friend bool operator==(const Verdict &, const Verdict &) = default;

private:
    explicit Verdict(std::optional<Denial> denial)
        : m_denial(denial)
    {
    }
    std::optional<Denial> m_denial;
};

// The agent's standing at the moment of a decision.
struct AiState {
    bool paired = false;
    bool stopped = false;
    bool vaultOpen = false;
};

// Who holds a pane's keyboard, seen from one agent.
enum class InputOwner { person, thisAi, otherAi };

// The session or host acted on.
struct Target {
    ServerGrade grade = ServerGrade::production;
    // The session logs in with the host's account for agents, which lifts every work-mode need.
    bool viaAiAccount = false;
};

struct DecideOptions {
    std::optional<Target> target;
    std::optional<WorkMode> workMode;
    std::optional<InputOwner> inputOwner;
    bool visibleToAi = false;
};

// Whether an agent may take `action` now. Pure. `target` is required for openSession, input,
// readOutput and readPastOutput: without it this throws std::invalid_argument naming "target".
Verdict decide(AiAction action, const AiState &state, Instant now, const DecideOptions &options = {});
bool needsWorkMode(AiAction action, ServerGrade grade);
// Whether an agent may be given, or keep, the keyboard of a session on `target`.
bool canAiHoldInput(const Target &target, Instant now, bool stopped, const std::optional<WorkMode> &workMode);

} // namespace vt
