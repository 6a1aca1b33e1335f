#pragma once

#include "app/sync/item_sync.h"
#include "features/sync/item_fields.h"
#include "ui/kit/term_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class ProgressSpinner;
class Services;
class StyledText;
class TermButton;
class TermNote;

// The revisions of one synchronised item, each opened on this machine, with a way to make an older
// one current again. Loads the list once when it opens and never reloads it; changes of the item
// meanwhile only change the kind its summaries are read with. Restores run one at a time. A result
// that arrives after the dialog closed changes nothing. UI thread.
class HistoryDialog : public TermDialog
{
    Q_OBJECT
public:
    HistoryDialog(ItemSync &items, const AppLocalizations &l10n, NameLookup lookup, QString itemId,
                  QWidget *parent = nullptr);

    // Makes `revision` the item's current copy (as a new revision).
    void restore(const RevisionView &revision);

    const std::optional<std::vector<RevisionView>> &revisions() const { return m_revisions; }
    const std::optional<QString> &notice() const { return m_notice; }
    // The failure's text as shown, or none.
    std::optional<QString> errorText() const;
    std::optional<std::int64_t> restoring() const { return m_restoring; }
    // The one-line summary of a revision as its row shows it.
    QString summaryOf(const RevisionView &revision) const;
    // The restore buttons, in the order of the rows.
    const std::vector<TermButton *> &restoreButtons() const { return m_restoreButtons; }
    // "YYYY-MM-DD HH:MM" in local time; empty without a time.
    static QString when(const std::optional<Instant> &createdAt);

private:
    void load();
    void showList();
    void refresh();
    QWidget *rowFor(const RevisionView &revision);

    ItemSync &m_items;
    const AppLocalizations &m_l10n;
    NameLookup m_lookup;
    QString m_id;
    std::optional<std::vector<RevisionView>> m_revisions;
    std::exception_ptr m_error;
    std::optional<QString> m_notice;
    std::optional<std::int64_t> m_restoring;

    TermNote *m_noticeNote;
    TermNote *m_errorNote;
    ProgressSpinner *m_spinner;
    StyledText *m_empty;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_column;
    std::vector<TermButton *> m_restoreButtons;
};

// Shows the history of the item `itemId` over `context`'s window and completes when it closes.
// Reads the item sync and the host book's names from `services`; without item sync it shows nothing.
QCoro::Task<> showHistoryDialog(QWidget *context, const Services &services, QString itemId);

} // namespace vt
