/*
 * Decides whether an agent may act, by checks that run from the agent's general standing to the
 * particular target. The first check that fails supplies the denial, so their order fixes which
 * reason is reported. The work-mode rule by action and grade is shared between the decision on an
 * action and the question of who may hold the keyboard.
 */
#include "domain/permissions/permissions.h"

#include <stdexcept>

namespace vt {

QString denialCode(Denial denial)
{
    switch (denial) {
    case Denial::notPaired:
        return QStringLiteral("NOT_PAIRED");
    case Denial::stopped:
        return QStringLiteral("STOPPED");
    case Denial::vaultLocked:
        return QStringLiteral("VAULT_LOCKED");
    case Denial::workModeRequired:
        return QStringLiteral("WORK_MODE_REQUIRED");
    case Denial::workModeExpired:
        return QStringLiteral("WORK_MODE_EXPIRED");
    case Denial::inputHeld:
        return QStringLiteral("INPUT_HELD");
    }
    return {};
}

QString Verdict::toString() const
{
    return m_denial ? QStringLiteral("Deny(") + denialCode(*m_denial) + QLatin1Char(')') : QStringLiteral("Allow");
}

bool needsWorkMode(AiAction action, ServerGrade grade)
{
    switch (action) {
    case AiAction::openSession:
    case AiAction::readOutput:
    case AiAction::readPastOutput:
        return grade == ServerGrade::production;
    case AiAction::input:
        return grade != ServerGrade::development;
    default:
        return false;
    }
}

Verdict decide(AiAction action, const AiState &state, Instant now, const DecideOptions &options)
{
    const bool onTarget = action == AiAction::openSession || action == AiAction::input || action == AiAction::readOutput
                          || action == AiAction::readPastOutput;
    // Checked before all else, so a call without its target throws even for an unpaired agent.
    if (onTarget && !options.target)
        throw std::invalid_argument("target is required for this action");
    if (action == AiAction::status)
        return Verdict::allow();
    if (!state.paired)
        return Verdict::deny(Denial::notPaired);
    // A stop leaves reading and closing open. It is tested before the vault, so a stopped agent
    // asking for input with the vault locked gets STOPPED.
    const bool stopBlocks = action == AiAction::openSession || action == AiAction::input
                            || action == AiAction::requestWork || action == AiAction::linkHost
                            || action == AiAction::writeSecrets;
    if (state.stopped && stopBlocks)
        return Verdict::deny(Denial::stopped);
    if (!state.vaultOpen)
        return Verdict::deny(Denial::vaultLocked);
    if (onTarget) {
        const Target &target = *options.target;
        // Visibility lifts the work-mode need for current output only; past output of a production
        // host still needs it.
        const bool shown = action == AiAction::readOutput && options.visibleToAi;
        if (!target.viaAiAccount && !shown && needsWorkMode(action, target.grade)) {
            if (!options.workMode)
                return Verdict::deny(Denial::workModeRequired);
            // The end is exclusive: at exactly `until` the mode has already expired.
            if (!options.workMode->activeAt(now))
                return Verdict::deny(Denial::workModeExpired);
        }
    }
    // An unset owner also differs from thisAi, so input is refused unless the caller states that
    // this agent holds it.
    if (action == AiAction::input && options.inputOwner != InputOwner::thisAi)
        return Verdict::deny(Denial::inputHeld);
    return Verdict::allow();
}

bool canAiHoldInput(const Target &target, Instant now, bool stopped, const std::optional<WorkMode> &workMode)
{
    if (stopped)
        return false;
    // Uses the rule for input, so a development host needs no work mode while other grades need an
    // active one.
    if (!target.viaAiAccount && needsWorkMode(AiAction::input, target.grade))
        return workMode && workMode->activeAt(now);
    return true;
}

} // namespace vt
