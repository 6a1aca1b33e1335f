#pragma once

#include "domain/ports/ai_sessions.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace vt {

class PaneLeaf;
class TerminalWorkspace;

// The hub's view of the terminal workspace: every pane with a session is an AI session, read live
// from the pane and its session at each call. Holds nothing but the identity of its handles (one
// per pane, kept while the pane exists and never keeping it alive). Built once by start-up over
// the app's workspace and handed to the tools, the AI page and the work board's approval hook.
// UI thread only.
class WorkspaceAiSessions final : public AiSessions
{
public:
    explicit WorkspaceAiSessions(TerminalWorkspace &workspace);
    ~WorkspaceAiSessions() override;

    std::vector<std::shared_ptr<AiSessionHandle>> all() override;
    std::shared_ptr<AiSessionHandle> open(const QString &aiClientId, bool holdInput,
                                          const std::optional<QString> &hostId, bool viaAiAccount) override;
    void grantInput(const QString &aiClientId, const QStringList &hostIds) override;

    // The handle of a pane, made on first sight.
    std::shared_ptr<AiSessionHandle> handleFor(const std::shared_ptr<PaneLeaf> &pane);

    TerminalWorkspace &workspace() const { return m_workspace; }

private:
    class Handle;

    TerminalWorkspace &m_workspace;
    // Entries whose pane is gone are dropped on the next lookup.
    std::vector<std::pair<std::weak_ptr<PaneLeaf>, std::shared_ptr<Handle>>> m_handles;
};

} // namespace vt
