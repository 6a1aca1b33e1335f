/*
 * Lists the sets of the secret book, each with its own table, and holds the two dialogs that write
 * to it. The tab is rebuilt from the book at construction and on each change; its buttons either
 * open a dialog through the coroutines at the end or ask through confirmThen before deleting. Both
 * dialogs save alike: save() checks the input, puts a refusal in m_error for refresh() to show, or
 * starts a store task that closes the dialog when it succeeds. In the value dialog m_value is what
 * counts, and the obscured and the revealed field are views of it, kept in step under m_syncing.
 */
#include "features/hosts/secrets_tab.h"

#include "app/core/services.h"
#include "app/hosts/secret_book.h"
#include "domain/async/detached.h"
#include "domain/models/kestrow_ref.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/panel.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcSecretsTab, "vt.features.secrets")

namespace {

constexpr int kShortValue = 8;
constexpr int kValueWidth = 110;
// Used for the buttons' box in each row and as a gap in the table head, which keeps the value
// column in line.
constexpr int kKeyActionsWidth = 130;

QHBoxLayout *plainRow(QWidget *row, int spacing = 8)
{
    auto *l = new QHBoxLayout(row);
    // The margins are zeroed so that a row nested in another layout starts flush with its
    // neighbours.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// Lines of a value as its summary counts them: breaks after trailing white space is cut, plus one.
int lineCountOf(const QString &value)
{
    // The cut affects the count alone, not the value. "a\nb\n\n" is cut to "a\nb", holds one break
    // and counts as 2 lines; an empty or blank value counts as 1.
    int end = int(value.size());
    while (end > 0 && value.at(end - 1).isSpace())
        --end;
    return int(value.left(end).count(u'\n')) + 1;
}

// Creates the set; the set itself is not needed here.
QCoro::Task<> ensureSet(SecretBook *book, QString project, QString env, std::optional<QString> name)
{
    // Awaiting inside a Task<> gives save() the same type for creating as for renaming. The
    // parameters are taken by value because the coroutine's frame must own them: save() has
    // returned by the time a suspended store goes on.
    auto ensuring = book->ensure(std::move(project), std::move(env), std::move(name));
    co_await ensuring;
}

} // namespace

// --- SecretsTab ---

SecretsTab::SecretsTab(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("secretsTab"));
    m_column = formColumn(this);
    // The column is set up before the watch, since rebuild() clears and fills it.
    services.watch<SecretBook>(this, [this] { rebuild(); });
    rebuild();
}

void SecretsTab::removeKey(const SecretSet &set, const QString &key)
{
    Confirmation ask{m_l10n.secretsDeleteKeyTitle(key), m_l10n.secretsDeleteKeyBody(), m_l10n.deleteAction(),
                     TermButtonKind::danger};
    SecretBook *book = m_services.find<SecretBook>();
    if (!book)
        return;
    // The set's id and the key are copied into the callback, so the answer may come after a
    // rebuild has replaced the row that asked. The book is held by plain pointer and must still
    // exist then.
    confirmThen(
        this, std::move(ask), [book, id = set.id, key] { return book->removeKey(id, key); }, lcSecretsTab(),
        QStringLiteral("비밀 키 지우기 실패: "));
}

void SecretsTab::removeSet(const SecretSet &set)
{
    Confirmation ask{m_l10n.hostDeleteTitle(set.name), m_l10n.secretsDeleteSetBody(), m_l10n.deleteAction(),
                     TermButtonKind::danger};
    SecretBook *book = m_services.find<SecretBook>();
    if (!book)
        return;
    confirmThen(
        this, std::move(ask), [book, id = set.id] { return book->deleteSet(id); }, lcSecretsTab(),
        QStringLiteral("비밀 묶음 지우기 실패: "));
}

// Builds the block of one set, a line with its name, link, fill count and buttons above the table
// of keys, and leaves placing it to rebuild(). The button handlers copy the set, because the
// reference belongs to the caller; such a copy shows the set as it was at this build and is
// replaced with its button at the next.
QWidget *SecretsTab::setTable(const SecretSet &set)
{
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("secretSet"));
    QVBoxLayout *column = formColumn(block);

    auto *headLine = new QWidget(block);
    QHBoxLayout *head = plainRow(headLine, 10);
    auto *name = new StyledText(set.name, headLine);
    name->setObjectName(QStringLiteral("secretSetName"));
    name->size(15).weight(600).maxLines(1);
    head->addWidget(name, 0);
    auto *link =
        new StyledText(set.kestrow.project + QStringLiteral(" · ") + set.kestrow.env.value_or(QString()), headLine);
    link->mono().size(12).role(&Sem::muted).maxLines(1);
    head->addWidget(link);
    const int total = int(set.values.size());
    // A value counts as filled when it is not empty. With three keys and one of them empty this
    // gives 2 of 3 and the warning colour; a set without keys gives 0 of 0, which is not less, and
    // stays muted.
    const int filled = int(
        std::count_if(set.values.begin(), set.values.end(), [](const SecretValue &v) { return !v.value.isEmpty(); }));
    auto *fill = new StyledText(m_l10n.secretsFilled(filled, total), headLine);
    fill->setObjectName(QStringLiteral("secretSetFill"));
    fill->size(12).weight(500).role(filled < total ? &Sem::warn : &Sem::muted).maxLines(1);
    head->addWidget(fill);
    head->addStretch(1);
    // Passing no key makes the dialog ask for one. The handler is a plain function that cannot
    // await, so the dialog's coroutine is detached, with this tab's log category.
    auto *addKey = new TermButton(
        m_l10n.addKey(),
        {.onPressed = [this, set] { detach(showSecretValueDialog(this, m_services, set), lcSecretsTab()); },
         .icon = shellIcon(ShellIcon::plus),
         .small = true},
        headLine);
    addKey->setObjectName(QStringLiteral("secretAddKey"));
    head->addWidget(addKey);
    auto *rename = new TermButton(
        m_l10n.secretsRename(),
        {.onPressed = [this, set] { detach(showSecretSetDialog(this, m_services, set), lcSecretsTab()); },
         .small = true},
        headLine);
    rename->setObjectName(QStringLiteral("secretRename"));
    head->addWidget(rename);
    auto *del = new TermButton(
        m_l10n.deleteAction(),
        {.onPressed = [this, set] { removeSet(set); }, .kind = TermButtonKind::danger, .small = true}, headLine);
    del->setObjectName(QStringLiteral("secretDeleteSet"));
    head->addWidget(del);
    column->addWidget(headLine);
    column->addSpacing(10);

    auto *tableHead = tableRow();
    QHBoxLayout *headCells = tableLine(tableHead);
    headCells->addWidget(headCell(m_l10n.secretsHeadKey(), tableHead), 1);
    auto *valueHead = headCell(m_l10n.secretsHeadValue(), tableHead);
    valueHead->setFixedWidth(kValueWidth);
    headCells->addWidget(valueHead);
    headCells->addSpacing(kKeyActionsWidth);

    QList<QWidget *> rows;
    // Key names alone are copied out, which lets them be sorted while the set stays const and in
    // its own order.
    QStringList keys;
    for (const SecretValue &v : set.values)
        keys << v.key;
    // Code-unit order, as the keys are compared everywhere else.
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a < b; });
    for (const QString &key : keys) {
        const bool isFilled = set.filled(key);
        auto *row = tableRow();
        row->setObjectName(QStringLiteral("secretRow"));
        QHBoxLayout *cells = tableLine(row);
        auto *keyText = new QLabel(key, row);
        keyText->setObjectName(QStringLiteral("secretKey"));
        // Key names are shown literally; left to itself, QLabel could take one for rich text.
        keyText->setTextFormat(Qt::PlainText);
        keyText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        keyText->setFont(kestrowTextIn(QColor(), 12, true).font());
        // The key column takes what the stretch gives it instead of the text's full width, so a
        // long key cannot widen the table.
        keyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cells->addWidget(keyText, 1);
        // The cell tells filled from empty through a fixed text; the value itself is never handed
        // to a widget here.
        auto *value = new StyledText(isFilled ? m_l10n.secretsFilledCell() : m_l10n.secretsEmptyCell(), row);
        value->setObjectName(QStringLiteral("secretValue"));
        value->size(13).role(isFilled ? &Sem::textSub : &Sem::warn).maxLines(1);
        value->setFixedWidth(kValueWidth);
        cells->addWidget(value);
        auto *actions = new QWidget(row);
        actions->setFixedWidth(kKeyActionsWidth);
        QHBoxLayout *actionLine = plainRow(actions, 4);
        actionLine->addStretch(1);
        // Filling an empty key and changing a filled one open the same dialog with the key fixed;
        // the label is the only difference.
        auto *edit = new TermButton(
            isFilled ? m_l10n.secretsChange() : m_l10n.secretsPut(),
            {.onPressed = [this, set,
                           key] { detach(showSecretValueDialog(this, m_services, set, key), lcSecretsTab()); },
             .small = true},
            actions);
        edit->setObjectName(QStringLiteral("secretEdit"));
        actionLine->addWidget(edit);
        QWidget *trash = dangerIconButton(
            m_l10n.deleteAction(), [this, set, key] { removeKey(set, key); }, actions);
        trash->setObjectName(QStringLiteral("secretDeleteKey"));
        actionLine->addWidget(trash);
        cells->addWidget(actions);
        rows << row;
    }
    // A set without keys still gets a table, with a single row that says so.
    if (rows.isEmpty()) {
        QWidget *noneRow = tableRow();
        auto *none = new StyledText(m_l10n.secretsNoKeys(), noneRow);
        none->setObjectName(QStringLiteral("secretNoKeys"));
        none->size(13).role(&Sem::muted).maxLines(1);
        tableLine(noneRow)->addWidget(none, 1);
        rows << noneRow;
    }
    column->addWidget(new KestrowTable(tableHead, rows, block));
    return block;
}

void SecretsTab::rebuild()
{
    clearColumn(m_column);
    SecretBook *book = m_services.find<SecretBook>();
    const auto newSet = [this] { detach(showSecretSetDialog(this, m_services), lcSecretsTab()); };
    // Made without a parent because its place is not known yet: the empty state or the bar above
    // the tables takes it. Without a book the handler is null, which leaves the button disabled.
    auto *create = new TermButton(m_l10n.secretsNewSet(), {.onPressed = book ? std::function<void()>(newSet) : nullptr,
                                                           .primary = true,
                                                           .icon = shellIcon(ShellIcon::plus)});
    create->setObjectName(QStringLiteral("secretsNewSet"));
    // No book and a book without sets look the same apart from the button, and the button sits
    // inside the empty state instead of a bar.
    if (!book || book->sets().empty()) {
        auto *empty = new EmptyState(shellIcon(ShellIcon::lock), m_l10n.secretsEmptyTitle(), m_l10n.secretsEmptyHint(),
                                     create, this);
        empty->setObjectName(QStringLiteral("secretsEmpty"));
        m_column->addWidget(empty, 1);
        return;
    }
    auto *bar = new QWidget(this);
    QHBoxLayout *barRow = plainRow(bar);
    barRow->addStretch(1);
    // From here the bar owns the button, as the empty state does on the other path.
    create->setParent(bar);
    barRow->addWidget(create);
    m_column->addWidget(bar);
    for (const SecretSet &set : book->sets()) {
        m_column->addSpacing(20);
        m_column->addWidget(setTable(set));
    }
    m_column->addWidget(
        new PageNotes({m_l10n.secretsHelpVault(), m_l10n.secretsHelpRandom(), m_l10n.secretsShortWarn()},
                      m_l10n.helpTitle(), false, this));
    m_column->addStretch(1);
}

// --- SecretSetDialog ---

SecretSetDialog::SecretSetDialog(SecretBook &book, const AppLocalizations &l10n, std::optional<SecretSet> rename,
                                 QWidget *parent)
    : TermDialog(rename ? l10n.secretsRename() : l10n.secretsSetCreateTitle(), {.content = new QWidget}, parent)
    , m_book(book)
    , m_l10n(l10n)
    , m_rename(std::move(rename))
{
    // From here on read m_rename, not rename, which has been moved from. The title could still use
    // the parameter because the base class is initialised before the members.
    setObjectName(QStringLiteral("secretSetDialog"));
    QVBoxLayout *column = formColumn(content());
    // The project and environment inputs exist only when a set is created. For a rename both
    // pointers stay null, and refresh() and save() count on the two being set or null together.
    if (!m_rename) {
        column->addWidget(dialogBody(l10n.secretsSetCreateBody(), content()));
        column->addSpacing(16);
        m_project = new TermTextInput({.hint = l10n.secretsProjectHint(), .autofocus = true});
        m_project->setObjectName(QStringLiteral("secretProject"));
        column->addWidget(formRow(l10n.secretsProjectLabel(), m_project, content()));
        column->addSpacing(14);
        m_env = new TermTextInput({.hint = l10n.secretsEnvHint()});
        m_env->setObjectName(QStringLiteral("secretEnv"));
        column->addWidget(formRow(l10n.secretsEnvLabel(), m_env, content()));
        column->addSpacing(14);
    }
    // Focus starts here for a rename and in the project input for a new set. Enter in this last
    // field saves, just as the button does.
    m_name = new TermTextInput({.hint = m_rename ? QString() : l10n.secretsNameHint(),
                                .autofocus = m_rename.has_value(),
                                .onSubmitted = [this](const QString &) { save(); }});
    m_name->setObjectName(QStringLiteral("secretSetName"));
    if (m_rename)
        m_name->setText(m_rename->name);
    column->addWidget(formRow(l10n.hostNameLabel(), m_name, content()));
    m_errorNote = new TermNote(QString(), TermNoteKind::error);
    m_errorNote->setObjectName(QStringLiteral("secretSetError"));
    m_errorSlot = noteSlot(m_errorNote, content());
    column->addWidget(m_errorSlot);

    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    actionRow()->layout()->addWidget(cancel);
    // This local hides the method of the same name, hence the explicit this->save() in its
    // handler.
    auto *save = new TermButton(m_rename ? l10n.hostSave() : l10n.secretsCreate(),
                                {.onPressed = [this] { this->save(); }, .primary = true}, actionRow());
    save->setObjectName(QStringLiteral("secretSetSave"));
    actionRow()->layout()->addWidget(save);
    refresh();
}

// Carries m_error over to the widgets, so it has to follow each change of that member. The two id
// inputs are marked together, because the checks that set an error concern the pair; a rename has
// neither input.
void SecretSetDialog::refresh()
{
    if (m_project) {
        m_project->setError(m_error.has_value());
        m_env->setError(m_error.has_value());
    }
    m_errorNote->setText(m_error.value_or(QString()));
    m_errorSlot->setVisible(m_error.has_value());
}

void SecretSetDialog::save()
{
    // Drops a second Enter or click while a store is running. The flag is released on failure
    // alone, since success closes the dialog.
    if (m_saving)
        return;
    QCoro::Task<> saving;
    if (m_rename) {
        // The task gets the id and the text by copy and the book by pointer, so it needs nothing
        // from the dialog if that is closed before the store ends.
        saving =
            startedTask([book = &m_book, id = m_rename->id, name = m_name->text()] { return book->rename(id, name); });
    } else {
        const QString project = m_project->text().trimmed();
        const QString env = m_env->text().trimmed();
        // The ids are checked before the book is searched, so a malformed pair is reported as such
        // and never looked up.
        if (!isKestrowId(project) || !isKestrowId(env)) {
            m_error = m_l10n.secretsBadIds();
            refresh();
            return;
        }
        // A pair of project and environment that already has a set is refused here, before any
        // store starts.
        if (m_book.of(project, env)) {
            m_error = m_l10n.secretsSetExists();
            refresh();
            return;
        }
        const QString name = m_name->text().trimmed();
        // A name left blank, or made of spaces that trimming removes, is passed on as no name
        // instead of as an empty one.
        const std::optional<QString> given = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        saving = ensureSet(&m_book, project, env, given);
    }
    // Set after the checks: a refusal above returns with the flag still false, so the corrected
    // input can be saved.
    m_saving = true;
    runFor(
        this, std::move(saving), [this] { DialogRoute::pop(this); },
        [this](std::exception_ptr failure) {
            // Releasing the flag lets the user try again with the text still in the fields.
            m_saving = false;
            m_error = storeFailureText(m_l10n, failure);
            refresh();
        });
}

// --- SecretValueDialog ---

SecretValueDialog::SecretValueDialog(SecretBook &book, const AppLocalizations &l10n, SecretSet set,
                                     std::optional<QString> key, QWidget *parent)
    : TermDialog(key ? l10n.secretsValueTitle(*key) : l10n.addKey(), {.content = new QWidget, .maxWidth = 520}, parent)
    , m_book(book)
    , m_l10n(l10n)
    , m_set(std::move(set))
    , m_key(std::move(key))
{
    // set and key have been moved into the members by now, so the code below reads m_set and
    // m_key.
    setObjectName(QStringLiteral("secretValueDialog"));
    QVBoxLayout *column = formColumn(content());
    column->addWidget(dialogBody(l10n.secretsValueBody(m_set.name), content()));
    column->addSpacing(16);
    // The key input exists only when a new key is added; otherwise m_keyInput stays null, which
    // refresh() and save() test, and the value field takes the focus instead.
    if (!m_key) {
        m_keyInput = new TermTextInput({.hint = l10n.secretsKeyHint(), .autofocus = true});
        m_keyInput->setObjectName(QStringLiteral("secretKeyInput"));
        column->addWidget(formRow(l10n.secretsKeyLabel(), m_keyInput, content()));
        column->addSpacing(14);
    }
    auto *labelLine = new QWidget(content());
    QHBoxLayout *labelRow = plainRow(labelLine, 6);
    labelRow->addWidget(new TermLabel(l10n.secretsValueLabel(), labelLine), 1, Qt::AlignBottom);
    auto *pasteButton = new TermButton(
        l10n.secretsPaste(), {.onPressed = [this] { paste(); }, .icon = shellIcon(ShellIcon::clipboard), .small = true},
        labelLine);
    pasteButton->setObjectName(QStringLiteral("secretPaste"));
    labelRow->addWidget(pasteButton);
    // Label and icon depend on m_revealed and are filled in by the refresh() that ends this
    // constructor.
    m_reveal = new TermButton(QString(), {.onPressed = [this] { setRevealed(!m_revealed); }, .small = true}, labelLine);
    m_reveal->setObjectName(QStringLiteral("secretReveal"));
    labelRow->addWidget(m_reveal);
    column->addWidget(labelLine);
    column->addSpacing(6);

    // The obscured field is a single line, so it serves only values without line breaks; the text
    // area below shows any value once revealed.
    m_hidden = new TermTextInput({.hint = l10n.secretsValueHint(),
                                  .obscure = true,
                                  .autofocus = m_key.has_value(),
                                  .onSubmitted = [this](const QString &) { save(); }},
                                 content());
    m_hidden->setObjectName(QStringLiteral("secretHidden"));
    column->addWidget(m_hidden);
    m_revealedBox =
        new TermTextArea({.hint = l10n.secretsValueHint(), .minLines = 3, .maxLines = 10, .mono = true}, content());
    m_revealedBox->setObjectName(QStringLiteral("secretRevealed"));
    column->addWidget(m_revealedBox);
    m_summary = new StyledText(QString(), content());
    m_summary->setObjectName(QStringLiteral("secretSummary"));
    m_summary->size(13).mono().role(&Sem::textSub);
    column->addWidget(m_summary);
    column->addSpacing(8);
    auto *pasteNote = hintLine(l10n.secretsPasteNote(), content());
    column->addWidget(pasteNote);
    m_shortNote = new TermNote(l10n.secretsShortWarn(), TermNoteKind::warn);
    m_shortNote->setObjectName(QStringLiteral("secretShortNote"));
    m_shortSlot = noteSlot(m_shortNote, content());
    column->addWidget(m_shortSlot);
    m_errorNote = new TermNote(QString(), TermNoteKind::error);
    m_errorNote->setObjectName(QStringLiteral("secretValueError"));
    m_errorSlot = noteSlot(m_errorNote, content());
    column->addWidget(m_errorSlot);

    // Typing is what should reach setValue(). Text set by paste(), setRevealed() or the destructor
    // raises the same signal, and m_syncing filters it out, here and for the text area.
    connect(m_hidden, &TermTextInput::textChanged, this, [this](const QString &text) {
        if (!m_syncing)
            setValue(text);
    });
    connect(m_revealedBox, &TermTextArea::textChanged, this, [this] {
        if (!m_syncing)
            setValue(m_revealedBox->text());
    });

    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    actionRow()->layout()->addWidget(cancel);
    auto *save = new TermButton(l10n.hostSave(), {.onPressed = [this] { this->save(); }, .primary = true}, actionRow());
    save->setObjectName(QStringLiteral("secretValueSave"));
    actionRow()->layout()->addWidget(save);
    // Run once with an empty value, this hides the notes and the summary and leaves the obscured
    // field as the visible one.
    refresh();
}

SecretValueDialog::~SecretValueDialog()
{
    // Clearing the fields emits textChanged; with the flag up, that does not lead to setValue()
    // and refresh() in a dialog that is being destroyed.
    m_syncing = true;
    m_hidden->lineEdit()->clear();
    m_revealedBox->clear();
    // The characters are overwritten first, because clear() alone lets the string go without
    // writing over them.
    m_value.fill(u'\0');
    m_value.clear();
}

QString SecretValueDialog::normalizedLines(QString text)
{
    // The pair has to go first. Replacing single "\r" beforehand would turn "a\r\nb" into
    // "a\n\nb"; in this order "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Changes the value and everything derived from it, but does not write to the fields. Code that
// brings in text from elsewhere, as paste() does, must fill them itself.
void SecretValueDialog::setValue(const QString &value)
{
    m_value = value;
    refresh();
}

// Replaces the whole value with the clipboard's text, whichever field is showing, instead of
// inserting it at the cursor.
void SecretValueDialog::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    // A null string leaves the value as it is, while an empty one that is not null would replace
    // it.
    if (text.isNull())
        return;
    const QString value = normalizedLines(text);
    m_syncing = true;
    m_revealedBox->setText(value);
    // A value with line breaks does not go into the single-line field. That field keeps its
    // earlier text, but refresh() hides it for as long as the value has breaks.
    if (!value.contains(u'\n'))
        m_hidden->setText(value);
    m_syncing = false;
    // Called after both fields are filled, with the flag down again, so m_value and the display
    // change once per paste.
    setValue(value);
}

void SecretValueDialog::setRevealed(bool revealed)
{
    m_revealed = revealed;
    // The field about to appear is loaded from m_value, as it may have fallen behind while the
    // other one was edited. Hiding a value with line breaks loads neither, because the summary
    // takes over.
    m_syncing = true;
    if (revealed)
        m_revealedBox->setText(m_value);
    else if (!m_value.contains(u'\n'))
        m_hidden->setText(m_value);
    m_syncing = false;
    refresh();
    // Must come after refresh(), which decides what is visible. When a value with line breaks is
    // hidden, m_hidden is not visible either and no field is given the focus.
    QWidget *field = revealed ? static_cast<QWidget *>(m_revealedBox) : m_hidden;
    if (field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
}

void SecretValueDialog::refresh()
{
    // Exactly one of the three views is visible: the text area when revealed, else the summary for
    // a value with line breaks, else the obscured field.
    const bool multi = m_value.contains(u'\n');
    m_revealedBox->setVisible(m_revealed);
    m_hidden->setVisible(!m_revealed && !multi);
    m_summary->setVisible(!m_revealed && multi);
    // The line count leaves out trailing breaks while the size includes them: "a\nb\n" is reported
    // as 2 lines and 4 characters.
    m_summary->setText(multi ? m_l10n.secretsMultiline(lineCountOf(m_value), m_value.size()) : QString());
    m_reveal->setLabel(m_revealed ? m_l10n.secretsHide() : m_l10n.secretsReveal());
    m_reveal->setButtonIcon(shellIcon(m_revealed ? ShellIcon::eyeOff : ShellIcon::eye));
    // The warning appears for 1 to 7 characters and goes at 8. An empty value does not raise it,
    // and it never stops a save.
    m_shortSlot->setVisible(!m_value.isEmpty() && m_value.size() < kShortValue);
    if (m_keyInput)
        m_keyInput->setError(m_error.has_value());
    m_errorNote->setText(m_error.value_or(QString()));
    m_errorSlot->setVisible(m_error.has_value());
}

void SecretValueDialog::save()
{
    if (m_saving)
        return;
    // A key given at opening is used as it stands, while a typed one is trimmed first. Reading
    // m_keyInput is valid because it exists whenever m_key is empty.
    const QString key = m_key ? *m_key : m_keyInput->text().trimmed();
    if (!isSecretKey(key)) {
        m_error = m_l10n.secretsBadKey();
        refresh();
        return;
    }
    // This matters when adding only, since a given key is expected to be in the set. The test runs
    // on the copy of the set made when the dialog was opened.
    if (!m_key && m_set.value(key)) {
        m_error = m_l10n.secretsKeyExists(key);
        refresh();
        return;
    }
    // The value is not checked, so an empty one is stored too, which is how a key is cleared. The
    // task takes its own copy of the value and does not read the dialog's member later.
    m_saving = true;
    runFor(
        this,
        startedTask([book = &m_book, id = m_set.id, key, value = m_value] { return book->setValue(id, key, value); }),
        [this] { DialogRoute::pop(this); },
        [this](std::exception_ptr failure) {
            m_saving = false;
            m_error = storeFailureText(m_l10n, failure);
            refresh();
        });
}

QCoro::Task<> showSecretSetDialog(QWidget *context, const Services &services, std::optional<SecretSet> rename)
{
    // Without a book the coroutine completes at once and no dialog appears. services is a
    // reference and is read only before the co_await, so it need not last as long as the dialog.
    SecretBook *book = services.find<SecretBook>();
    if (!book)
        co_return;
    auto *dialog = new SecretSetDialog(*book, AppLocalizations::of(context), std::move(rename));
    auto showing = showTermDialog(context, dialog, false);
    co_await showing;
}

QCoro::Task<> showSecretValueDialog(QWidget *context, const Services &services, SecretSet set,
                                    std::optional<QString> key)
{
    SecretBook *book = services.find<SecretBook>();
    if (!book)
        co_return;
    // The set and the key came in by value and are moved on, so the dialog works on its own copies
    // even if the tab that opened it is rebuilt meanwhile.
    auto *dialog = new SecretValueDialog(*book, AppLocalizations::of(context), std::move(set), std::move(key));
    auto showing = showTermDialog(context, dialog, false);
    co_await showing;
}

} // namespace vt
