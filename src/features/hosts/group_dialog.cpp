/*
 * Shows the dialog that creates, edits or deletes a host group, working on the HostBook. refresh()
 * derives the parent choices and the delete text from the book, and runs at construction, on each
 * change of the book, when a parent is picked and when deletion is first pressed. Saving and
 * deleting run as tasks that share m_busy, so one can't start while the other runs; success closes
 * the dialog, while failure goes through fail() and leaves it open for another try.
 */
#include "features/hosts/group_dialog.h"

#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "domain/rules/identifiers.h"
#include "features/hosts/host_form_parts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcGroupDialog, "vt.features.groupdialog")

QSet<QString> groupSubtree(const QList<HostGroup> &groups, const QString &id)
{
    // Repeats passes over the list until one adds nothing, so groups may come in any order. For
    // "root" with the list web (under prod), prod (under root), the first pass adds prod, the
    // second web and the third ends the loop. An id enters only once, so even parents that form a
    // ring come to an end.
    QSet<QString> set{id};
    for (bool grew = true; grew;) {
        grew = false;
        for (const HostGroup &g : groups)
            if (g.parentId && set.contains(*g.parentId) && !set.contains(g.id)) {
                set.insert(g.id);
                grew = true;
            }
    }
    return set;
}

// The title is chosen from `group` before it is moved away. The stored parent is read from m_group
// instead, which therefore has to be declared before m_parent in the class.
GroupDialog::GroupDialog(HostBook &book, const AppLocalizations &l10n, std::optional<HostGroup> group, QWidget *parent)
    : TermDialog(group ? l10n.groupEditTitle() : l10n.groupNewTitle(), {.content = new QWidget}, parent)
    , m_book(book)
    , m_l10n(l10n)
    , m_group(std::move(group))
    , m_parent(m_group ? m_group->parentId : std::nullopt)
{
    setObjectName(QStringLiteral("groupDialog"));
    QVBoxLayout *column = formColumn(content());

    auto *body = dialogBody(QString(), content());
    body->setObjectName(QStringLiteral("groupDeleteBody"));
    // The slot holds the text together with its spacing, so hiding it leaves no gap. refresh()
    // reaches it as the parent of the body text, so that nesting has to stay.
    auto *bodySlot = new QWidget(content());
    auto *bodyColumn = formColumn(bodySlot);
    bodyColumn->addWidget(body);
    bodyColumn->addSpacing(16);
    bodySlot->hide();
    column->addWidget(bodySlot);

    m_name = new TermTextInput({.autofocus = true, .onSubmitted = [this](const QString &) { save(); }});
    m_name->setObjectName(QStringLiteral("groupName"));
    m_name->setText(m_group ? m_group->name : QString());
    column->addWidget(formRow(l10n.keyName(), m_name, content()));
    column->addSpacing(16);

    // Starts without options; the refresh() at the end of the constructor fills them in. No id
    // stands for the top level, both in the value and in the label.
    m_parentPicker = new TermFieldPicker<std::optional<QString>>(
        std::nullopt, {},
        [this](const std::optional<QString> &id) {
            m_parent = id;
            refresh();
        },
        [this](const std::optional<QString> &id) { return id ? m_book.groupPath(id) : m_l10n.groupTop(); });
    m_parentPicker->setObjectName(QStringLiteral("groupParent"));
    column->addWidget(formRow(l10n.fieldParentGroup(), m_parentPicker, content()));

    m_failure = new TermNote(QString(), TermNoteKind::error);
    m_failure->setObjectName(QStringLiteral("groupFailure"));
    m_failureSlot = noteSlot(m_failure, content());
    m_failureSlot->hide();
    column->addWidget(m_failureSlot);

    // A new group has nothing to delete, so m_delete stays null and its users have to check it.
    if (m_group) {
        m_delete = new TermButton(
            l10n.deleteAction(), {.onPressed = [this] { pressDelete(); }, .kind = TermButtonKind::danger}, actionRow());
        m_delete->setObjectName(QStringLiteral("groupDelete"));
        actionRow()->layout()->addWidget(m_delete);
    }
    m_cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    m_cancel->setObjectName(QStringLiteral("groupCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    m_save = new TermButton(l10n.hostSave(), {.onPressed = [this] { save(); }, .primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("groupSave"));
    actionRow()->layout()->addWidget(m_save);

    connect(&m_book, &HostBook::changed, this, [this] { refresh(); });
    refresh();
}

void GroupDialog::refresh()
{
    const QList<HostGroup> groups = m_book.groups();
    // A group can't be placed under itself or its descendants, which would close a ring of
    // parents. A new group blocks nothing.
    const QSet<QString> blocked = m_group ? groupSubtree(groups, m_group->id) : QSet<QString>();
    QList<std::optional<QString>> options{std::nullopt};
    for (const HostGroup &g : groups)
        if (!blocked.contains(g.id))
            options << g.id;
    m_parentPicker->setOptions(options);
    // A parent that no longer exists shows as the top, but stays the stored value until picked.
    m_parentPicker->setValue(m_book.group(m_parent) ? m_parent : std::nullopt);

    // Counts only the hosts directly in this group: with two here and three in a subgroup the text
    // says 2. The text stays hidden until the first press on delete.
    if (auto *body = findChild<StyledText *>(QStringLiteral("groupDeleteBody"))) {
        int direct = 0;
        if (m_group)
            for (const Host &h : m_book.hosts())
                direct += h.groupId == m_group->id ? 1 : 0;
        body->setText(m_l10n.groupDeleteBody(direct));
        body->parentWidget()->setVisible(m_confirming);
    }
    updateGeometry();
}

// The common end of a failed save or delete. Clearing m_busy and both buttons' busy state is what
// makes another attempt possible.
void GroupDialog::fail(std::exception_ptr failure)
{
    m_busy = false;
    qCWarning(lcGroupDialog).noquote() << "그룹 저장 실패:" << describeException(failure);
    m_failure->setText(storeFailureText(m_l10n, failure));
    m_failureSlot->show();
    m_save->setBusy(false);
    if (m_delete)
        m_delete->setBusy(false);
    updateGeometry();
}

void GroupDialog::save()
{
    const QString name = m_name->text().trimmed();
    // Enter in the name field also leads here, so the busy check stops a second save that a
    // disabled button alone would not.
    if (name.isEmpty() || m_busy)
        return;
    HostGroup saved;
    saved.id = m_group ? m_group->id : newUuidV4();
    saved.name = name;
    saved.parentId = m_parent;
    // A new group takes the number of existing groups, so 3 when there are three; an edited one
    // keeps its place.
    saved.sort = m_group ? m_group->sort : int(m_book.groups().size());
    m_busy = true;
    m_failureSlot->hide();
    m_save->setBusy(true);
    // The task captures the book and a copy of the group, not the dialog, so the write itself
    // reads nothing from the widgets. The book has to outlive it.
    runFor(
        this, startedTask([book = &m_book, saved] { return book->saveGroup(saved); }),
        [this] {
            m_busy = false;
            DialogRoute::pop(this);
        },
        [this](std::exception_ptr failure) { fail(failure); });
}

void GroupDialog::pressDelete()
{
    if (!m_group || m_busy)
        return;
    // The first press only swaps the button and shows the text; the second deletes. m_confirming
    // is not reset after a failure, so the next press tries the deletion again at once.
    if (!m_confirming) {
        m_confirming = true;
        // The confirming press takes the filled danger look.
        auto *confirm =
            new TermButton(m_l10n.groupDeleteConfirm(),
                           {.onPressed = [this] { pressDelete(); }, .kind = TermButtonKind::dangerFilled}, actionRow());
        confirm->setObjectName(QStringLiteral("groupDelete"));
        // The cast is unchecked and relies on the action row being laid out by a box layout.
        auto *row = static_cast<QBoxLayout *>(actionRow()->layout());
        delete row->replaceWidget(m_delete, confirm); // the old item is ours to delete
        // This code runs from the old button's own press callback, so deleting it at once would
        // destroy the callback while it is running.
        m_delete->deleteLater();
        m_delete = confirm;
        refresh();
        return;
    }
    m_busy = true;
    m_failureSlot->hide();
    m_delete->setBusy(true);
    runFor(
        this, startedTask([book = &m_book, id = m_group->id] { return book->deleteGroup(id); }),
        [this] {
            m_busy = false;
            DialogRoute::pop(this);
        },
        [this](std::exception_ptr failure) { fail(failure); });
}

// Returns once the dialog closes and doesn't tell whether anything was saved; the outcome is in
// the book.
QCoro::Task<> showGroupDialog(QWidget *context, HostBook &book, std::optional<HostGroup> group)
{
    auto *dialog = new GroupDialog(book, AppLocalizations::of(context), std::move(group));
    auto showing = showTermDialog(context, dialog, true);
    co_await showing;
}

} // namespace vt
