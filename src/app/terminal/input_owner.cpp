/*
 * Turns a pane's ownership fields into what the views show and allow. Names come through
 * `AiDirectory`, whose functions ask the hub at each call, so a renamed agent shows without
 * rebuilding the directory. `inputOwnerLabel` reads the holder first and the taken-over agent
 * second, while `canGiveBack` looks only at the latter and leaves the verdict to the permission
 * rule.
 */
#include "app/terminal/input_owner.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/mcp/mcp_hub.h"
#include "app/terminal/pane_tree.h"
#include "domain/permissions/permissions.h"
#include "l10n/app_localizations.h"

#include <chrono>

namespace vt {

AiDirectory AiDirectory::of(const McpHub *hub)
{
    // Both functions are then empty, and calling an empty `std::function` throws: test them first,
    // as `aiName` does.
    if (!hub)
        return {};
    // The hub lives as long as the app's services, longer than any view.
    return {[hub](const QString &aiId) { return hub->nameOf(aiId); }, [hub] { return hub->connectedAis(); }};
}

QString aiName(const AiDirectory &ais, const QString &aiId, const AppLocalizations &l10n)
{
    const std::optional<QString> name = ais.nameOf ? ais.nameOf(aiId) : std::nullopt;
    return name && !name->isEmpty() ? *name : l10n.inputOwnerUnnamedAi();
}

OwnerLabel inputOwnerLabel(const PaneLeaf &pane, const AiDirectory &ais, const AppLocalizations &l10n)
{
    // A current holder wins, even if `heldBack` is set as well.
    if (pane.inputHolder)
        return {l10n.inputOwnerAi(aiName(ais, *pane.inputHolder, l10n)), true};
    return {pane.heldBack ? l10n.inputOwnerTakenOver() : l10n.inputOwnerMe(), false};
}

bool aiJustTyped(const PaneLeaf &pane, Instant now)
{
    // The limit is exclusive: 2.9 s after typing is true, exactly 3 s is false, and a pane never
    // typed into is false.
    return pane.aiTypedAt && now - *pane.aiTypedAt < std::chrono::seconds(3);
}

bool canGiveBack(const PaneLeaf &pane, Instant now, const AiStop *stop, const WorkBoard *board)
{
    if (!pane.heldBack)
        return false;
    // The AI account counts only on a remote pane; a local one passes false whatever its flag
    // says.
    const Target target{.grade = pane.grade(), .viaAiAccount = !pane.isLocal() && pane.viaAiAccount};
    // A local pane has no host id, so its work mode is looked up under "local".
    const QString hostId = pane.hostId.value_or(QStringLiteral("local"));
    const std::optional<WorkMode> mode = board ? board->workModeFor(*pane.heldBack, hostId) : std::nullopt;
    return canAiHoldInput(target, now, stop && stop->stopped(), mode);
}

} // namespace vt
