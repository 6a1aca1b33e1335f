#pragma once

#include "app/sync/item_sync.h"
#include "features/sync/item_fields.h"
#include "ui/kit/term_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Services;
class StyledText;
class TermButton;
class TermNote;

// One row of the conflict table: the field's label and what the cells of this machine's copy and
// of the server's copy read.
struct ConflictRow {
    QString label;
    QString local;
    QString remote;
    friend bool operator==(const ConflictRow &, const ConflictRow &) = default;
};

// The rows of a conflict, one per field whose shown values differ. A cell reads "지움" for a side
// that deletes the item, "열 수 없는 판" for a copy that does not open, "—" where the side lacks
// the field and "바뀜" for a secret; otherwise the shown value.
std::vector<ConflictRow> conflictRows(const AppLocalizations &l10n, const ItemConflict &conflict,
                                      const NameLookup &lookup);

// The sync conflict dialog: the open conflicts of `ItemSync` one at a time, this machine's copy
// beside the server's field by field, with the choice of the copy to keep. It holds no conflicts:
// every notification of `ItemSync` reads them anew, so conflicts settled elsewhere leave and new
// ones arrive while it is open, and it closes itself once none is left. Lives while it is shown;
// its route owns it. UI thread.
class ConflictDialog : public TermDialog
{
    Q_OBJECT
public:
    // Starts at the conflict of `startAt` when it has one, else at the first.
    ConflictDialog(const Services &services, const AppLocalizations &l10n,
                   const std::optional<QString> &startAt = std::nullopt, QWidget *parent = nullptr);

    int index() const { return m_index; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }
    // The id of the conflict shown; none once the list is empty.
    const std::optional<QString> &shownId() const { return m_shownId; }
    const std::vector<ConflictRow> &shownRows() const { return m_rows; }

    // The next conflict, the first after the last.
    void showNext();
    // Settles the shown conflict with this machine's copy (true) or the server's.
    void choose(bool keepLocal);

    static constexpr int dialogWidth = 600;

private:
    struct Parts;
    ConflictDialog(Parts parts, const Services &services, const AppLocalizations &l10n,
                   const std::optional<QString> &startAt, QWidget *parent);

    void rebuild();
    void showRows(const std::vector<ConflictRow> &rows);
    void applyState(int count);

    const Services &m_services;
    const AppLocalizations &m_l10n;
    ItemSync &m_sync;
    StyledText *m_body;
    StyledText *m_position;
    QVBoxLayout *m_tableSlot;
    QScrollArea *m_scroll = nullptr; // holds the table once there is one
    TermNote *m_note;
    TermButton *m_next;
    TermButton *m_keepServer;
    TermButton *m_keepLocal;

    int m_index = 0;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_shownId;
    std::vector<ConflictRow> m_rows;
};

// Shows the conflict dialog over `host`'s window, starting at the conflict of `item` when given;
// completes when it closes. `services` must provide `ItemSync`.
QCoro::Task<> showConflictDialog(QWidget *host, const Services &services, std::optional<QString> item = std::nullopt);

} // namespace vt
