#pragma once
// Who holds a pane's keyboard, as the views name it, and whether the person may give it back to
// the agent it was taken from. Pure reads of the pane and the agent services; UI thread.

#include "domain/models/instant.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace vt {

class AiStop;
class AppLocalizations;
class McpHub;
class PaneLeaf;
class WorkBoard;

// The agents the views name: the MCP hub's names and its connected, paired agents; empty without
// a hub. Views take it by value, so tests can hand in their own.
struct AiDirectory {
    std::function<std::optional<QString>(const QString &aiId)> nameOf;
    // (id, shown name), each paired agent once, in connection order.
    std::function<QList<QPair<QString, QString>>()> connectedAis;

    static AiDirectory of(const McpHub *hub);
};

// The owner as the pane's header and tab show it.
struct OwnerLabel {
    QString text;
    bool isAi = false;
    friend bool operator==(const OwnerLabel &, const OwnerLabel &) = default;
};

// The shown name the MCP server knows for the agent; "AI" without a server or a name.
QString aiName(const AiDirectory &ais, const QString &aiId, const AppLocalizations &l10n);
// "나", "나 (가로챔)" while a taken-over agent waits, or "◆ " and the holder's name.
OwnerLabel inputOwnerLabel(const PaneLeaf &pane, const AiDirectory &ais, const AppLocalizations &l10n);
// An agent wrote into the pane less than 3 s ago.
bool aiJustTyped(const PaneLeaf &pane, Instant now);
// A taken-over agent may hold the pane's input again now: by the pane's grade (and AI account),
// the emergency stop and the agent's work mode on the pane's host. Missing services count as not
// stopped and no work mode.
bool canGiveBack(const PaneLeaf &pane, Instant now, const AiStop *stop, const WorkBoard *board);

} // namespace vt
