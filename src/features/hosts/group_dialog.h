#pragma once

#include "domain/models/host_group.h"
#include "ui/kit/term_dialog.h"

#include <QSet>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

class AppLocalizations;
class HostBook;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;
template<typename T>
class TermFieldPicker;

// The id and the ids of every group below it in `groups` (a loop in the parent links ends).
QSet<QString> groupSubtree(const QList<HostGroup> &groups, const QString &id);

// Creates a host group or edits one: its name and the group it sits under; an edited group can be
// deleted with a second, confirming press. Parent choices never include the group itself or a
// group below it. Follows the host book while open. A failed store leaves the dialog open with its
// state and shows the failure. UI thread.
class GroupDialog : public TermDialog
{
    Q_OBJECT
public:
    GroupDialog(HostBook &book, const AppLocalizations &l10n, std::optional<HostGroup> group,
                QWidget *parent = nullptr);

    TermTextInput *nameInput() const { return m_name; }
    TermFieldPicker<std::optional<QString>> *parentPicker() const { return m_parentPicker; }
    TermButton *deleteButton() const { return m_delete; } // null for a new group
    TermButton *saveButton() const { return m_save; }
    bool confirmingDelete() const { return m_confirming; }
    TermNote *failureNote() const { return m_failure; }

    void save();
    void pressDelete();

private:
    void refresh();
    void fail(std::exception_ptr failure);

    HostBook &m_book;
    const AppLocalizations &m_l10n;
    std::optional<HostGroup> m_group;
    std::optional<QString> m_parent;
    bool m_confirming = false;
    bool m_busy = false;
    TermTextInput *m_name;
    TermFieldPicker<std::optional<QString>> *m_parentPicker;
    TermButton *m_delete = nullptr;
    TermButton *m_cancel;
    TermButton *m_save;
    TermNote *m_failure;
    QWidget *m_failureSlot;
};

// Shows the group dialog over `context` (a group to edit, else a new one); completes when it closes.
QCoro::Task<> showGroupDialog(QWidget *context, HostBook &book, std::optional<HostGroup> group = std::nullopt);

} // namespace vt
