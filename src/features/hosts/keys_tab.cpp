/*
 * Builds the table of SSH keys and deploy tokens, and the dialog that writes one private key to a
 * file. The whole column is rebuilt from the host book on each change of the book, so row handlers
 * hold their own copy of the entry and changes made through the dialogs come back by way of the
 * watch. Adding, history, deletion and export each run as an asynchronous task beside the table.
 * An export passes through sign-in, file panel and write in that order, and one busy flag spans
 * all three.
 */
#include "features/hosts/keys_tab.h"

#include "app/auth/auth_session.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "data/local/atomic_file.h"
#include "domain/async/detached.h"
#include "domain/models/host.h"
#include "domain/ports/ssh_key_tool.h"
#include "features/hosts/host_form_parts.h"
#include "features/hosts/key_dialogs.h"
#include "features/shell/shell_icons.h"
#include "features/sync/history_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/panel.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcKeysTab, "vt.features.keystab")

namespace {

// Keys and tokens share the SshKey type, and this string alone tells them apart. Labels, the copy
// button and the export entry all depend on it.
bool isToken(const SshKey &key)
{
    return key.type == QLatin1String("token");
}

// A host matches through its own key or its AI account's key. If both are the same key the answer
// is still one yes, so callers that add up hosts count that host once.
bool logsInWith(const Host &h, const QString &keyId)
{
    return h.keyId == keyId || (h.aiAccount && h.aiAccount->keyId == keyId);
}

// Widths of the table's columns after the name, so the head and the rows line up.
constexpr int kKindWidth = 90;
constexpr int kActionsWidth = 150;

} // namespace

// --- KeysTab ---

KeysTab::KeysTab(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("keysTab"));
    // The column has to exist before the watch and the first fill, because rebuild() begins by
    // clearing it.
    m_column = formColumn(this);
    services.watch<HostBook>(this, [this] { rebuild(); });
    rebuild();
}

// Walks the hosts in book order and tests each once, so a host that both logs in with the entry
// and is its deploy target is named once. Without a host book the list is empty. For a token
// deployed to host A that no host logs in with, this gives A while loginCount() gives 0.
QStringList KeysTab::usedBy(const SshKey &key) const
{
    QStringList names;
    if (const HostBook *book = m_services.find<HostBook>())
        for (const Host &h : book->hosts())
            if (logsInWith(h, key.id) || (key.deploy && key.deploy->hostId == h.id))
                names << h.name;
    return names;
}

// Leaves out a token's deploy host on purpose: the number feeds the deletion warning, which speaks
// of hosts that log in with the entry.
int KeysTab::loginCount(const SshKey &key) const
{
    int n = 0;
    if (const HostBook *book = m_services.find<HostBook>())
        for (const Host &h : book->hosts())
            n += logsInWith(h, key.id) ? 1 : 0;
    return n;
}

// Tokens are answered first, so their secret is never handed to the key tool. For a key,
// encryption is checked before the stored passphrase: an encrypted key reads as stored or ask,
// depending on whether a passphrase is kept with it.
QString KeysTab::passphraseText(const SshKey &key) const
{
    if (isToken(key))
        return m_l10n.keysTokenUser(key.deploy ? key.deploy->tokenUser.value_or(QString()) : QString());
    const SshKeyTool *tool = m_services.find<SshKeyTool>();
    if (tool && tool->isEncrypted(key.privateKey))
        return key.passphrase ? m_l10n.keysPassStored() : m_l10n.keysPassAsk();
    return m_l10n.keysPassNone();
}

void KeysTab::copyPublic(const SshKey &key)
{
    QGuiApplication::clipboard()->setText(key.publicKey);
    // The note is set before rebuild(), which turns m_note into a widget. It stays through later
    // rebuilds until another copy replaces it. `key` is not read after rebuild(), since that call
    // clears the row whose handler holds it.
    m_note = m_l10n.keyPublicCopied(key.name);
    rebuild();
}

void KeysTab::exportKey(const SshKey &key)
{
    detach(showKeyExportDialog(this, m_services, key), lcKeysTab());
}

void KeysTab::showHistory(const SshKey &key)
{
    detach(showHistoryDialog(this, m_services, key.id), lcKeysTab());
}

// The count is taken when the question is asked: 0 picks the unused wording, 2 picks the warning
// with that number. A successful delete needs no redraw here, as the watch on the host book does
// it.
void KeysTab::remove(const SshKey &key)
{
    const int count = loginCount(key);
    Confirmation ask{m_l10n.hostDeleteTitle(key.name),
                     count == 0 ? m_l10n.keyDeleteUnused() : m_l10n.keyDeleteUsed(count), m_l10n.deleteAction(),
                     TermButtonKind::danger};
    HostBook *book = m_services.find<HostBook>();
    if (!book)
        return;
    // The id is copied because the answer comes later, when `key` may no longer exist. The book is
    // held as a plain pointer and must still be alive at that time.
    confirmThen(
        this, std::move(ask), [book, id = key.id] { return book->deleteKey(id); }, lcKeysTab(),
        QStringLiteral("키 지우기 실패: "));
}

// Labels and actions are two parallel lists, and the chosen index picks from both, so an entry
// must be added to each at the same position. A key gets export 0, history 1, delete 2; a token
// gets history 0, delete 1. The actions copy the entry because a rebuild can replace the row while
// the menu is open.
TermPickerMenu *KeysTab::openMenu(const SshKey &key, QWidget *button)
{
    QStringList labels;
    QList<std::function<void()>> actions;
    if (!isToken(key)) {
        labels << m_l10n.keysExport();
        actions << [this, key] { exportKey(key); };
    }
    labels << m_l10n.hostHistory() << m_l10n.deleteAction();
    actions << [this, key] { showHistory(key); } << [this, key] { remove(key); };
    auto *menu = new TermPickerMenu(labels, QList<bool>(labels.size(), false), -1, button);
    menu->setObjectName(QStringLiteral("keyMenu"));
    // Deletion is marked by position, so it has to stay the last label.
    menu->setDanger(int(labels.size()) - 1);
    // Under the button, right edges aligned.
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height() + 4));
    // The card sits inside the menu widget, so its offset is taken off the target corner. An
    // integer rectangle's right() is its last column inside, hence the extra 1: with the corner at
    // x 500 and a card at left 10, width 200, right() is 209, the menu goes to 290 and the card
    // ends at 290 + 210 = 500.
    menu->move(corner.x() - menu->card().right() - 1, corner.y() - menu->card().top());
    connect(menu, &TermPickerMenu::chosen, this, [actions](int index) {
        if (index >= 0 && index < actions.size())
            actions[index]();
    });
    menu->show();
    menu->setFocus(Qt::PopupFocusReason);
    return menu;
}

// Clears the column and lays it out again from the book's current entries. With no book or no
// entries it builds the empty state and returns early, so a kept copy note is not drawn there.
// Otherwise the order is buttons, note, table, hints.
void KeysTab::rebuild()
{
    clearColumn(m_column);
    const HostBook *book = m_services.find<HostBook>();
    const QList<SshKey> keys = book ? book->keys() : QList<SshKey>();
    // The made key is ignored, since storing it changes the host book and the watch redraws the
    // table. These handlers outlive this function inside the buttons, so they capture only `this`.
    const auto addKey = [this] {
        auto adding = showKeyDialog(this, m_services);
        runFor(
            this, std::move(adding), [](const std::optional<SshKey> &) {}, lcKeysTab());
    };
    const auto addToken = [this] { detach(showDeployTokenDialog(this, m_services), lcKeysTab()); };
    if (keys.isEmpty()) {
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        auto *add = new TermButton(m_l10n.addKey(),
                                   {.onPressed = addKey, .primary = true, .icon = shellIcon(ShellIcon::plus)}, buttons);
        add->setObjectName(QStringLiteral("keysAdd"));
        auto *token = new TermButton(m_l10n.deployTokenAdd(),
                                     {.onPressed = addToken, .icon = shellIcon(ShellIcon::plus)}, buttons);
        token->setObjectName(QStringLiteral("keysAddToken"));
        row->addWidget(add);
        row->addWidget(token);
        row->addStretch(1);
        auto *empty =
            new EmptyState(shellIcon(ShellIcon::key), m_l10n.keysEmptyTitle(), m_l10n.keysEmptyHint(), buttons, this);
        empty->setObjectName(QStringLiteral("keysEmpty"));
        m_column->addWidget(empty, 1);
        return;
    }

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(8);
    barRow->addStretch(1);
    auto *token =
        new TermButton(m_l10n.deployTokenAdd(), {.onPressed = addToken, .icon = shellIcon(ShellIcon::plus)}, bar);
    token->setObjectName(QStringLiteral("keysAddToken"));
    barRow->addWidget(token);
    auto *add = new TermButton(m_l10n.addKey(),
                               {.onPressed = addKey, .primary = true, .icon = shellIcon(ShellIcon::plus)}, bar);
    add->setObjectName(QStringLiteral("keysAdd"));
    barRow->addWidget(add);
    m_column->addWidget(bar);
    m_column->addSpacing(16);

    if (m_note) {
        auto *note = new TermNote(*m_note, TermNoteKind::info, shellIcon(ShellIcon::check), this);
        note->setObjectName(QStringLiteral("keysNote"));
        m_column->addWidget(note);
        m_column->addSpacing(16);
    }

    // Head and rows must use the same stretches and fixed widths to line up. Leaving margins and
    // spacing aside, a width of 840 loses 90 and 150 to the fixed columns, and the three stretch
    // columns share the other 600, about 200 each.
    auto *head = tableRow();
    QHBoxLayout *headLine = tableLine(head);
    headLine->addWidget(headCell(m_l10n.keysHeadName(), head), 3);
    auto *kindHead = headCell(m_l10n.keysHeadKind(), head);
    kindHead->setFixedWidth(kKindWidth);
    headLine->addWidget(kindHead);
    headLine->addWidget(headCell(m_l10n.keysHeadPassphrase(), head), 3);
    headLine->addWidget(headCell(m_l10n.keyUsedBy(), head), 3);
    headLine->addSpacing(kActionsWidth);

    QList<QWidget *> rows;
    for (const SshKey &key : keys) {
        auto *row = tableRow();
        row->setObjectName(QStringLiteral("keyRow"));
        QHBoxLayout *cells = tableLine(row);
        auto *name = new StyledText(key.name, row);
        name->setObjectName(QStringLiteral("keyName"));
        name->weight(600).maxLines(1);
        cells->addWidget(name, 3);
        auto *kind = new StyledText(isToken(key) ? m_l10n.keysKindToken() : key.type.toUpper(), row);
        kind->setObjectName(QStringLiteral("keyKind"));
        kind->size(12).mono().role(&Sem::textSub).maxLines(1);
        kind->setFixedWidth(kKindWidth);
        cells->addWidget(kind);
        auto *pass = new StyledText(passphraseText(key), row);
        pass->setObjectName(QStringLiteral("keyPassphrase"));
        pass->size(13).role(&Sem::textSub).maxLines(1);
        cells->addWidget(pass, 3);
        auto *used = new StyledText(usedBy(key).join(QStringLiteral(" · ")), row);
        used->setObjectName(QStringLiteral("keyUsedBy"));
        used->size(13).role(&Sem::textSub).maxLines(1);
        cells->addWidget(used, 3);
        auto *actions = new QWidget(row);
        actions->setFixedWidth(kActionsWidth);
        auto *actionLine = tableLine(actions);
        actionLine->setSpacing(4);
        actionLine->addStretch(1);
        // A token has no public line to copy. The actions cell keeps its fixed width without the
        // button, so the columns still line up.
        if (!isToken(key)) {
            auto *copy = new TermButton(
                m_l10n.keyCopyPublic(),
                {.onPressed = [this, key] { copyPublic(key); }, .icon = shellIcon(ShellIcon::copy), .small = true},
                actions);
            copy->setObjectName(QStringLiteral("keyCopy"));
            actionLine->addWidget(copy);
        }
        auto *more = new KestrowIconButton(shellIcon(ShellIcon::more), m_l10n.keysMore(), {}, false, 28, 16, actions);
        more->setObjectName(QStringLiteral("keyMore"));
        // The click is connected after construction because the menu needs the button itself as
        // its anchor. `key` is captured by value, as the list it comes from ends with this
        // function.
        connect(more, &QAbstractButton::clicked, this, [this, key, more] { openMenu(key, more); });
        actionLine->addWidget(more);
        cells->addWidget(actions);
        rows << row;
    }
    auto *table = new KestrowTable(head, rows, this);
    m_column->addWidget(table);
    auto *notes = new PageNotes({m_l10n.keysHint(), m_l10n.deployTokenHint()}, m_l10n.helpTitle(), false, this);
    m_column->addWidget(notes);
    m_column->addStretch(1);
}

// --- KeyExportDialog ---

KeyExportDialog::KeyExportDialog(SshKey key, AuthSession &auth, const AppLocalizations &l10n, QWidget *parent)
    : TermDialog(l10n.keyExportTitle(key.name), {.content = new QWidget}, parent)
    , m_key(std::move(key))
    , m_auth(auth)
    , m_l10n(l10n)
{
    // The title was read from `key` while the base was built, which comes before `key` is moved
    // into m_key. From here on the parameter is moved-from and only m_key may be used.
    setObjectName(QStringLiteral("keyExportDialog"));
    QVBoxLayout *column = formColumn(content());
    column->addWidget(dialogBody(l10n.keyExportBody(), content()));
    m_waiting = new StyledText(l10n.keyExportWaiting(), content());
    m_waiting->setObjectName(QStringLiteral("keyExportWaiting"));
    m_waiting->size(13).role(&Sem::muted).wrap();
    m_waitingSlot = noteSlot(m_waiting, content());
    column->addWidget(m_waitingSlot);
    m_failureNote = new TermNote(QString(), TermNoteKind::error);
    m_failureNote->setObjectName(QStringLiteral("keyExportFailure"));
    m_failureSlot = noteSlot(m_failureNote, content());
    column->addWidget(m_failureSlot);
    // Created without a handler: refresh() at the end of the constructor installs it, and also
    // hides the waiting and failure slots.
    m_cancel = new TermButton(l10n.cancel(), {}, actionRow());
    m_cancel->setObjectName(QStringLiteral("keyExportCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    m_save = new TermButton(l10n.keyExportSave(), {.onPressed = [this] { start(); }, .primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("keyExportSave"));
    actionRow()->layout()->addWidget(m_save);
    refresh();
}

// Works on UTF-16 units and keeps the length: "my key/1" becomes "my_key_1", and a character
// outside the basic plane becomes two underscores. An empty name stays empty.
QString KeyExportDialog::suggestedName(const QString &keyName)
{
    QString out;
    for (QChar c : keyName) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                           || u == u'.' || u == u'-';
        out += plain ? c : QChar(u'_');
    }
    return out;
}

// The one place that carries m_busy and m_failure over to the widgets, so it has to follow a
// change to either while the dialog stays open. While busy, cancel gets an empty handler, so it
// cannot close the dialog under a running sign-in or write.
void KeyExportDialog::refresh()
{
    m_waitingSlot->setVisible(m_busy);
    m_failureNote->setText(m_failure.value_or(QString()));
    m_failureSlot->setVisible(m_failure.has_value());
    m_cancel->setOnPressed(m_busy ? std::function<void()>() : [this] { DialogRoute::pop(this); });
    m_save->setBusy(m_busy);
}

// Common end for a failed sign-in and a failed write. Busy is dropped so the person can try again
// from the start.
void KeyExportDialog::fail(std::exception_ptr failure)
{
    m_busy = false;
    m_failure = storeFailureText(m_l10n, failure);
    // Rethrowing is how the type behind an exception_ptr is found. A file error replaces the
    // general text with its own reason; anything else is swallowed here because the general text
    // is already set.
    try {
        std::rethrow_exception(failure);
    } catch (const FileWriteError &e) {
        m_failure = m_l10n.fileWriteFailed(QString::fromStdString(e.what()));
    } catch (...) {
    }
    qCWarning(lcKeysTab).noquote() << "키 내보내기 실패:" << describeException(failure);
    refresh();
}

void KeyExportDialog::start()
{
    if (m_busy)
        return;
    // Busy is set before the sign-in starts, so a second press returns at the check above. It
    // stays set while the file panel is open and ends on a cancelled panel, a finished write or
    // fail().
    m_busy = true;
    m_failure.reset();
    refresh();
    runFor(
        this, m_auth.confirmRecentSignIn(),
        [this] {
            QFileDialog *panel = openSavePanel(this, {.suggestedName = suggestedName(m_key.name)},
                                               [this](const QString &path) { writeTo(path); });
            panel->setObjectName(QStringLiteral("keyExportPanel"));
            // A cancelled panel writes nothing and ends the wait.
            connect(panel, &QFileDialog::rejected, this, [this] {
                m_busy = false;
                refresh();
            });
        },
        [this](std::exception_ptr failure) { fail(failure); });
}

// Normally runs as the panel's answer with busy already set, which is why it has no busy check of
// its own; such a check would stop every export. Setting the flag again covers a direct call.
void KeyExportDialog::writeTo(const QString &path)
{
    m_busy = true;
    refresh();
    // The key is encoded before the write starts, so the task gets its own bytes. Octal 0600 lets
    // only the owner read and write the file. On success the dialog closes, so no refresh() is
    // needed; on failure it stays open with the reason.
    runFor(
        this, writeFileAtomicallyAsync(path, m_key.privateKey.toUtf8(), 0600),
        [this] {
            m_busy = false;
            DialogRoute::pop(this);
        },
        [this](std::exception_ptr failure) { fail(failure); });
}

// The key is taken by value so that the coroutine owns it, then moved into the dialog. `services`
// and `context` are read only before the wait. The dialog keeps a reference to the sign-in
// service, which must outlive it.
QCoro::Task<> showKeyExportDialog(QWidget *context, const Services &services, SshKey key)
{
    AuthSession *auth = services.find<AuthSession>();
    if (!auth) {
        qCWarning(lcKeysTab) << "no sign-in service: the key cannot be exported";
        co_return;
    }
    auto *dialog = new KeyExportDialog(std::move(key), *auth, AppLocalizations::of(context));
    auto showing = showTermDialog(context, dialog, false);
    co_await showing;
}

} // namespace vt
