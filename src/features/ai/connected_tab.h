#pragma once

#include "app/mcp/mcp_hub.h"
#include "domain/models/ai_client.h"
#include "domain/ports/mcp_transport.h"
#include "ui/kit/term_dialog.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Services;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;
class WorkBoard;

// The connected agents: one row per stored pairing, per connection allowed for itself only and
// per connection without a pairing, with rename, disconnect and unpair. Rebuilt whenever the hub
// or the work board changes; the note of the last disconnect or unpair lives as long as the tab.
// UI thread.
class ConnectedTab : public QWidget
{
    Q_OBJECT
public:
    // What one row stands for.
    struct RowData {
        std::optional<QString> aiId;
        QList<qint64> connections;
        std::optional<ExecInfo> exe;
        QString name;
        bool once = false;
        std::optional<PairedAi> paired;
        QString state;
    };

    ConnectedTab(const Services &services, const AppLocalizations &l10n, std::function<void()> showGuide,
                 QWidget *parent = nullptr);

    static QList<RowData> rowsOf(const McpHub &hub, const AppLocalizations &l10n);

    const QString &note() const { return m_note; }
    // The widgets of the rows on show, in order (one per row; none in the empty state).
    QList<QWidget *> rowViews() const;

private:
    void rebuild();
    QWidget *buildRow(const RowData &row, QWidget *parent);
    void renameRow(const RowData &row);
    void disconnectRow(const RowData &row);
    void unpairRow(const RowData &row);
    void setNote(const QString &note);

    McpHub *m_hub;
    WorkBoard *m_work;
    const AppLocalizations &m_l10n;
    std::function<void()> m_showGuide;
    QString m_note;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
};

// Asks for a stored pairing's display name: the result is the field's text ("" clears it), none
// when cancelled. At most `McpHub::maxDisplayName` units, whole characters only. UI thread.
class RenameDialog : public TermDialog
{
    Q_OBJECT
public:
    RenameDialog(const AppLocalizations &l10n, const QString &current, QWidget *parent = nullptr);
    TermTextInput *field() const { return m_field; }

private:
    RenameDialog(const AppLocalizations &l10n, TermTextInput *field, QWidget *parent);

    TermTextInput *m_field;
};

} // namespace vt
