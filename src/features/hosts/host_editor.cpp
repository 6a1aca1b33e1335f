/*
 * Builds the form that creates or edits a host, together with its tag input, and stores the result
 * through the host book. The constructor copies the host into member fields and inputs; from then
 * on each choice or edit updates a field and calls refresh, which pushes the state back into the
 * widgets. draft assembles a Host from that state on demand, and save validates it, starts the
 * store and closes the dialog with the same Host. showHostEditor awaits the dialog and turns its
 * result into an optional. The tag input works in a loop with its owner: it proposes a new list
 * and shows it once setTags hands it back.
 */
#include "features/hosts/host_editor.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "domain/rules/identifiers.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "features/sync/history_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcHostEditor, "vt.features.hosts")

namespace {

// The comma or space that commits a tag counts towards this length, as it has to enter the field
// before onEdited sees it. So 30 characters fit before a separator, while Enter can submit all 31.
constexpr int kTagFieldLength = 31;
constexpr int kRowGap = 16;

QString gradeHint(const AppLocalizations &l10n, ServerGrade grade)
{
    // Production leaves the switch instead of returning, so the last line also gives a text for a
    // value outside the three cases and the function returns on every path.
    switch (grade) {
    case ServerGrade::development:
        return l10n.hostGradeHintDevelopment();
    case ServerGrade::staging:
        return l10n.hostGradeHintStaging();
    case ServerGrade::production:
        break;
    }
    return l10n.hostGradeHintProduction();
}

// A password as the draft stores it: the stored one while kept, else the typed one (none when empty).
std::optional<QString> passwordOf(const PasswordField *field, const std::optional<QString> &stored)
{
    if (field->keeps())
        return stored;
    const QString typed = field->text();
    return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
}

} // namespace

// --- TagInput ---

TagInput::TagInput(const AppLocalizations &l10n, QStringList tags, QStringList known,
                   std::function<void(const QStringList &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_l10n(l10n)
    , m_tags(std::move(tags))
    , m_known(std::move(known))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("tagInput"));
    QVBoxLayout *column = formColumn(this);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("tagBox"));
    m_flow = new FlowLayout(m_box, 6, 6);
    m_flow->setContentsMargins(10, 8, 10, 8);
    m_field = new QLineEdit(m_box);
    m_field->setObjectName(QStringLiteral("tagField"));
    m_field->setFrame(false);
    m_field->setMaxLength(kTagFieldLength);
    m_field->setMinimumWidth(180);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus, palette and show events of the field are needed here, and the filter gets them
    // without a QLineEdit subclass.
    m_field->installEventFilter(this);
    m_flow->addWidget(m_field);
    column->addWidget(m_box);

    m_suggestBox = new QWidget(this);
    m_suggestBox->setObjectName(QStringLiteral("tagSuggestions"));
    m_suggestFlow = new FlowLayout(m_suggestBox, 6, 6);
    m_suggestFlow->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_suggestBox);

    m_limit = new StyledText(QString(), this);
    m_limit->setObjectName(QStringLiteral("tagLimit"));
    m_limit->size(12).role(&Sem::muted);
    m_limit->setContentsMargins(0, 6, 0, 0);
    column->addWidget(m_limit);

    // textEdited fires for user input only, so clearing the field or setting its text from code
    // never adds a tag.
    connect(m_field, &QLineEdit::textEdited, this, &TagInput::onEdited);
    // Text ending in a separator is skipped because onEdited hands it to add. That clears the
    // field, and the change to empty text refreshes the suggestions by itself.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.endsWith(u',') && !text.endsWith(u' '))
            refreshSuggestions();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { add(m_field->text()); });
    rebuild();
}

void TagInput::setTags(const QStringList &tags, const QStringList &known)
{
    // The editor calls this on every refresh, so on every keystroke in its other inputs too.
    // Returning on equal lists keeps the chips from being torn down and rebuilt each time.
    if (tags == m_tags && known == m_known)
        return;
    m_tags = tags;
    m_known = known;
    rebuild();
}

// Only a separator at the end commits: "web," passes "web" to add. Text such as "a,b" is not split
// here; it stays in the field until Enter or a final separator sends it on as one piece.
void TagInput::onEdited(const QString &text)
{
    if (text.endsWith(u',') || text.endsWith(u' '))
        add(text.chopped(1));
}

void TagInput::add(const QString &text)
{
    // The text is normalised before the field is cleared, and the clearing comes before the
    // checks, so rejected input disappears as well.
    const std::optional<QString> tag = normalizeTag(text);
    m_field->clear();
    if (!tag || m_tags.size() >= maxTags)
        return;
    for (const QString &t : m_tags)
        if (t.compare(*tag, Qt::CaseInsensitive) == 0)
            return;
    QStringList next = m_tags;
    next << *tag;
    // Focus returns to the field only if there is room after this tag. With 18 tags, 19 < 20 keeps
    // the focus; with 19 the new one is the twentieth, and rebuild will hide the field.
    if (m_tags.size() + 1 < maxTags)
        m_field->setFocus(Qt::OtherFocusReason);
    // m_tags is still the old list at this point. In the editor the callback stores the new list
    // and refreshes, which calls setTags, so the chips are rebuilt before this call returns.
    if (m_onChanged)
        m_onChanged(next);
}

// Keeps the order of m_known, leaves out chosen tags and stops at maxSuggestions. With "web",
// "Worker" and "db" known, "Web" chosen and "w" as the normalised text, only "Worker" remains.
// Text that normalises to nothing filters by no prefix, so the first unchosen tags are offered.
QStringList TagInput::suggestions() const
{
    const QString typed = normalizeTag(m_field->text()).value_or(QString()).toLower();
    QStringList out;
    for (const QString &k : m_known) {
        bool chosen = false;
        for (const QString &t : m_tags)
            chosen = chosen || t.compare(k, Qt::CaseInsensitive) == 0;
        if (chosen || (!typed.isEmpty() && !k.toLower().startsWith(typed)))
            continue;
        out << k;
        if (out.size() == maxSuggestions)
            break;
    }
    return out;
}

QList<TagChip *> TagInput::suggestionChips() const
{
    return m_suggestChips;
}

void TagInput::rebuild()
{
    // Chips go later: a chip's own remove tap may be what brought us here.
    for (TagChip *chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    // The field is taken out and added again after the new chips, since the flow places widgets in
    // the order they are added and the field belongs at the end.
    m_flow->removeWidget(m_field);
    for (const QString &tag : std::as_const(m_tags)) {
        // The handler holds its tag by value but reads m_tags when tapped, so it removes from the
        // list as it is then. It only proposes the shorter list; the chip goes when setTags brings
        // that list back.
        auto *chip = new TagChip(tag,
                                 {.onRemove =
                                      [this, tag] {
                                          QStringList next = m_tags;
                                          next.removeOne(tag);
                                          if (m_onChanged)
                                              m_onChanged(next);
                                      }},
                                 m_box);
        chip->setObjectName(QStringLiteral("tagChip"));
        m_flow->addWidget(chip);
        m_chips << chip;
    }
    m_flow->addWidget(m_field);
    // Uses >= because the constructor and setTags do not cut a list to maxTags. A longer list
    // still shows all its chips, and the field stays hidden until fewer than 20 remain.
    const bool full = m_tags.size() >= maxTags;
    m_field->setVisible(!full);
    m_field->setPlaceholderText(m_tags.isEmpty() ? m_l10n.hostTagHint() : QString());
    // The hint is read whole while there are no chips beside it.
    m_field->setMinimumWidth(m_tags.isEmpty() ? m_field->fontMetrics().horizontalAdvance(m_l10n.hostTagHint()) + 24
                                              : 140);
    m_limit->setText(full ? m_l10n.hostTagLimit() : QString());
    m_limit->setVisible(full);
    // Has to follow the change of the field's visibility, because refreshSuggestions reads it to
    // decide whether the suggestion box may show.
    refreshSuggestions();
    m_box->updateGeometry();
    updateGeometry();
}

void TagInput::refreshSuggestions()
{
    // Tapping a suggestion runs add, which leads back here through the cleared field or the new
    // list. The chip whose handler is still running must survive that, so it is hidden now and
    // deleted from the event loop.
    for (TagChip *chip : std::as_const(m_suggestChips)) {
        m_suggestFlow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_suggestChips.clear();
    const QStringList shown = suggestions();
    for (const QString &tag : shown) {
        auto *chip = new TagChip(tag, {.onTap = [this, tag] { add(tag); }}, m_suggestBox);
        chip->setObjectName(QStringLiteral("tagSuggestion"));
        // A chip that took the focus on press would cause FocusOut on the field, and that rebuilds
        // and hides the suggestions before the tap is complete.
        chip->setFocusPolicy(Qt::NoFocus);
        m_suggestFlow->addWidget(chip);
        m_suggestChips << chip;
    }
    // isVisible is false as long as any ancestor is hidden, so the box stays closed while the form
    // is being built. The FocusIn event refreshes it later.
    m_suggestBox->setVisible(m_field->isVisible() && m_field->hasFocus() && !shown.isEmpty());
    updateGeometry();
}

bool TagInput::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_field) {
        // Qt has already moved the focus when it sends these events, so hasFocus gives the new
        // state to both the suggestions and the border.
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
            refreshSuggestions();
            // The border is painted by this widget, not by m_box. m_box is a plain child without a
            // background of its own, so updating it also repaints the parent beneath it.
            m_box->update();
        } else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::Show) {
            const Sem &sem = Tokens::c(this);
            styleFieldEditor(m_field, sem, kestrowTextIn(sem.text, 13).font());
            // The font has just been set again, so the width measured in rebuild may no longer fit
            // the hint. With chips present the hint is not shown and the width from rebuild stays.
            if (m_tags.isEmpty())
                m_field->setMinimumWidth(m_field->fontMetrics().horizontalAdvance(m_l10n.hostTagHint()) + 24);
        }
    }
    // The base filter returns false, so the field still handles each event itself.
    return QWidget::eventFilter(watched, e);
}

void TagInput::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    // m_box's geometry is in this widget's coordinates, which are the ones the painter uses, so
    // the frame follows the box as the chips wrap.
    paintRoundedBox(p, QRectF(m_box->geometry()), 8, sem.surface, m_field->hasFocus() ? sem.accent : sem.lineStrong, 1);
}

// --- HostEditor ---

HostEditor::HostEditor(HostBook &book, const Services &services, const AppLocalizations &l10n, std::optional<Host> host,
                       std::optional<QString> groupId, QWidget *parent)
    : TermDialog(host ? l10n.hostEditTitle(host->name) : l10n.hostNewTitle(),
                 {.content = new QWidget, .maxWidth = dialogWidth}, parent)
    , m_book(book)
    , m_services(services)
    , m_l10n(l10n)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("hostEditor"));
    // A new host gets its id once, here, and not in draft. Every draft therefore carries the same
    // id, including the one sent when a failed save is repeated.
    m_id = m_host ? m_host->id : newUuidV4();
    if (m_host) {
        m_auth = m_host->auth;
        m_keyId = m_host->keyId;
        m_grade = m_host->grade;
        // The host's own group wins; the group passed in applies only to a host that has none.
        m_groupId = m_host->groupId ? m_host->groupId : groupId;
        m_tagList = m_host->tags;
        m_savePassword = m_host->password.has_value();
        if (m_host->aiAccount) {
            m_aiAuth = m_host->aiAccount->auth;
            m_aiKeyId = m_host->aiAccount->keyId;
        }
    } else {
        m_groupId = groupId;
    }

    auto *form = new QWidget;
    QVBoxLayout *column = formColumn(form);
    // Room for the scroll bar beside the fields.
    column->setContentsMargins(0, 0, 10, 0);
    auto changed = [this] { refresh(); };

    m_name = new TermTextInput({.hint = l10n.hostNameHint(), .autofocus = !m_host});
    m_name->setObjectName(QStringLiteral("hostName"));
    column->addWidget(formRow(l10n.hostNameLabel(), m_name, form));
    column->addSpacing(kRowGap);

    auto *addressRow = new QWidget;
    auto *addressLine = new QHBoxLayout(addressRow);
    addressLine->setContentsMargins(0, 0, 0, 0);
    addressLine->setSpacing(8);
    m_address = new TermTextInput({.hint = l10n.hostAddressHint()}, addressRow);
    m_address->setObjectName(QStringLiteral("hostAddress"));
    m_port = new TermTextInput({.keyboardType = TermKeyboardType::number}, addressRow);
    m_port->setObjectName(QStringLiteral("hostPort"));
    m_port->setFixedWidth(96);
    addressLine->addWidget(m_address, 1);
    addressLine->addWidget(m_port);
    column->addWidget(formRow(l10n.hostAddressPortLabel(), addressRow, form));
    column->addSpacing(kRowGap);

    m_user = new TermTextInput({.hint = l10n.hostUserHint()});
    m_user->setObjectName(QStringLiteral("hostUser"));
    column->addWidget(formRow(l10n.hostUserLabel(), m_user, form));
    column->addSpacing(kRowGap);

    // Login: the kind, then the key picker or the password part.
    auto *authBox = new QWidget;
    QVBoxLayout *authColumn = formColumn(authBox);
    m_authChoice = new TermSegmented<HostAuth>(
        m_auth, {{HostAuth::password, l10n.hostAuthPassword()}, {HostAuth::key, l10n.hostAuthKey()}},
        [this](const HostAuth &a) { chooseAuth(a); }, false, authBox);
    m_authChoice->setObjectName(QStringLiteral("hostAuth"));
    authColumn->addWidget(m_authChoice, 0, Qt::AlignLeft);
    authColumn->addSpacing(10);
    m_keyPicker = new KeyPicker(
        book, l10n, [this](const std::optional<QString> &id) { chooseKey(id); }, authBox);
    authColumn->addWidget(m_keyPicker);
    m_passwordPart = new QWidget(authBox);
    QVBoxLayout *passwordColumn = formColumn(m_passwordPart);
    m_saveLine = new TermCheckLine(
        m_savePassword, l10n.hostSavePassword(), [this](bool on) { setSavePassword(on); }, m_passwordPart);
    m_saveLine->setObjectName(QStringLiteral("hostSavePassword"));
    passwordColumn->addWidget(m_saveLine, 0, Qt::AlignLeft);
    passwordColumn->addSpacing(6);
    m_password = new PasswordField(l10n, changed, m_passwordPart);
    m_password->setObjectName(QStringLiteral("hostPassword"));
    // Keep is on only when a password is stored. While it stays on, passwordOf gives the draft the
    // stored password without the form showing it.
    m_password->setKeep(m_host && m_host->password);
    passwordColumn->addWidget(m_password);
    m_askLine = hintLine(l10n.hostAskPassword(), m_passwordPart);
    m_askLine->setObjectName(QStringLiteral("hostAskLine"));
    passwordColumn->addWidget(m_askLine);
    authColumn->addWidget(m_passwordPart);
    column->addWidget(formRow(l10n.hostAuthLabel(), authBox, form));
    column->addSpacing(kRowGap);

    auto *gradeBox = new QWidget;
    QVBoxLayout *gradeColumn = formColumn(gradeBox);
    m_gradeChoice = new TermSegmented<ServerGrade>(
        m_grade,
        {{ServerGrade::development, l10n.gradeDevelopment()},
         {ServerGrade::staging, l10n.gradeStaging()},
         {ServerGrade::production, l10n.gradeProduction()}},
        [this](const ServerGrade &g) { chooseGrade(g); }, false, gradeBox);
    m_gradeChoice->setObjectName(QStringLiteral("hostGrade"));
    gradeColumn->addWidget(m_gradeChoice, 0, Qt::AlignLeft);
    gradeColumn->addSpacing(6);
    m_gradeHint = hintLine(QString(), gradeBox);
    m_gradeHint->setObjectName(QStringLiteral("hostGradeHint"));
    gradeColumn->addWidget(m_gradeHint);
    column->addWidget(formRow(l10n.hostGradeLabel(), gradeBox, form));
    column->addSpacing(kRowGap);

    // The options start empty and are filled by refresh from the book. The second function makes
    // the label: an id for which the book has no group reads as "no group", the same as none.
    m_groupPicker = new TermFieldPicker<std::optional<QString>>(
        m_groupId, {}, [this](const std::optional<QString> &id) { chooseGroup(id); },
        [this](const std::optional<QString> &id) {
            return id && m_book.group(id) ? m_book.groupPath(id) : m_l10n.hostNoGroup();
        });
    m_groupPicker->setObjectName(QStringLiteral("hostGroup"));
    column->addWidget(formRow(l10n.hostGroupLabel(), m_groupPicker, form));
    column->addSpacing(kRowGap);

    // This is the owner's half of the tag loop: it keeps the proposed list, and refresh returns it
    // through setTags. The known tags also arrive that way, so they start empty here.
    m_tags = new TagInput(l10n, m_tagList, {}, [this](const QStringList &tags) {
        m_tagList = tags;
        refresh();
    });
    column->addWidget(formRow(l10n.hostTagsLabel(), m_tags, form));
    column->addSpacing(kRowGap);

    auto *aiBox = new QWidget;
    QVBoxLayout *aiColumn = formColumn(aiBox);
    m_aiUser = new TermTextInput({.hint = l10n.hostAiUserHint()}, aiBox);
    m_aiUser->setObjectName(QStringLiteral("hostAiUser"));
    aiColumn->addWidget(m_aiUser);
    // Only the part below the user name is hidden when there is no such account. The name input
    // stays outside it, because typing a name is what brings the part into view.
    m_aiPart = new QWidget(aiBox);
    QVBoxLayout *aiPartColumn = formColumn(m_aiPart);
    aiPartColumn->addSpacing(10);
    m_aiAuthChoice = new TermSegmented<HostAuth>(
        m_aiAuth, {{HostAuth::key, l10n.hostAuthKey()}, {HostAuth::password, l10n.hostAuthPassword()}},
        [this](const HostAuth &a) { chooseAiAuth(a); }, false, m_aiPart);
    m_aiAuthChoice->setObjectName(QStringLiteral("hostAiAuth"));
    aiPartColumn->addWidget(m_aiAuthChoice, 0, Qt::AlignLeft);
    aiPartColumn->addSpacing(10);
    m_aiKeyPicker = new KeyPicker(
        book, l10n, [this](const std::optional<QString> &id) { chooseAiKey(id); }, m_aiPart);
    m_aiKeyPicker->setObjectName(QStringLiteral("hostAiKey"));
    aiPartColumn->addWidget(m_aiKeyPicker);
    m_aiPassword = new PasswordField(l10n, changed, m_aiPart);
    m_aiPassword->setObjectName(QStringLiteral("hostAiPassword"));
    m_aiPassword->setKeep(m_host && m_host->aiAccount && m_host->aiAccount->password);
    aiPartColumn->addWidget(m_aiPassword);
    aiColumn->addWidget(m_aiPart);
    column->addWidget(formRow(l10n.hostAiLabel(), aiBox, form, l10n.hostAiHint()));
    column->addSpacing(kRowGap);

    m_memo = new TermTextArea({.minLines = 2, .maxLines = 5});
    m_memo->setObjectName(QStringLiteral("hostMemo"));
    column->addWidget(formRow(l10n.hostMemoLabel(), m_memo, form));

    m_movedNote = new TermNote(l10n.hostMovedWarn(), TermNoteKind::warn, {}, form);
    m_movedNote->setObjectName(QStringLiteral("hostMovedNote"));
    m_errorNote = new TermNote(l10n.hostInvalid(), TermNoteKind::error, {}, form);
    m_errorNote->setObjectName(QStringLiteral("hostErrorNote"));
    m_failureNote = new TermNote(QString(), TermNoteKind::error, {}, form);
    m_failureNote->setObjectName(QStringLiteral("hostFailureNote"));
    m_movedSlot = noteSlot(m_movedNote, form);
    m_errorSlot = noteSlot(m_errorNote, form);
    m_failureSlot = noteSlot(m_failureNote, form);
    // The slots, not the notes, go into the column, and refresh shows or hides whole slots.
    for (QWidget *slot : {m_movedSlot, m_errorSlot, m_failureSlot})
        column->addWidget(slot);
    column->addStretch(1);

    formColumn(content())->addWidget(new FormScroll(form, dialogWidth - 50, content()));

    if (m_host) {
        m_name->setText(m_host->name);
        m_address->setText(m_host->address);
        m_port->setText(QString::number(m_host->port));
        m_user->setText(m_host->username);
        m_memo->setText(m_host->memo);
        if (m_host->aiAccount)
            m_aiUser->setText(m_host->aiAccount->username);
    } else {
        m_port->setText(QStringLiteral("22"));
    }
    // Connected only after the inputs have their first texts. refresh uses the cancel and save
    // buttons, which are created further down, so a text change that reached it earlier would use
    // uninitialised pointers.
    for (TermTextInput *input : {m_name, m_address, m_port, m_user, m_aiUser})
        connect(input, &TermTextInput::textChanged, this, changed);
    connect(m_password->input(), &TermTextInput::textChanged, this, changed);
    connect(m_aiPassword->input(), &TermTextInput::textChanged, this, changed);
    connect(m_memo, &TermTextArea::textChanged, this, changed);

    // Actions: "이력" on the left while editing, then "취소" and "저장".
    QLayout *actions = actionRow()->layout();
    // A new host has no stored history to show, so the button exists only while editing. Index 0
    // puts it before whatever the row already holds, and the cast relies on the action row's
    // layout being a QHBoxLayout.
    if (m_host) {
        auto *history =
            new TermButton(l10n.hostHistory(),
                           {.onPressed = [this] { detach(showHistoryDialog(this, m_services, m_id), lcHostEditor()); },
                            .icon = shellIcon(ShellIcon::history)},
                           actionRow());
        history->setObjectName(QStringLiteral("hostHistory"));
        static_cast<QHBoxLayout *>(actions)->insertWidget(0, history);
    }
    m_cancelButton = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    m_cancelButton->setObjectName(QStringLiteral("hostCancel"));
    actions->addWidget(m_cancelButton);
    m_saveButton = new TermButton(l10n.hostSave(), {.onPressed = [this] { save(); }, .primary = true}, actionRow());
    m_saveButton->setObjectName(QStringLiteral("hostSave"));
    actions->addWidget(m_saveButton);

    // Changes in the book renew the groups, known tags and key pickers. refresh does not write to
    // the text inputs, so what was typed survives. The connection ends with the dialog because
    // this is its context object.
    connect(&m_book, &HostBook::changed, this, [this] { refresh(); });
    // The first refresh must come last, as it touches nearly every widget created above and sets
    // their first visibility.
    refresh();
}

HostEditor::~HostEditor()
{
    // Typed passwords go with the dialog, not with the allocator's free list.
    m_password->wipe();
    m_aiPassword->wipe();
}

// Builds a fresh Host each time instead of changing m_host, which stays as the stored state that
// addressChanged and the kept passwords refer to.
Host HostEditor::draft() const
{
    Host h;
    h.id = m_id;
    h.name = m_name->text().trimmed();
    h.address = m_address->text().trimmed();
    bool ok = false;
    const int port = m_port->text().trimmed().toInt(&ok, 10);
    // Text that is not a number, or too large for an int, becomes 0. A number such as 70000 passes
    // through unchanged, since the range is not checked here.
    h.port = ok ? port : 0;
    h.username = m_user->text().trimmed();
    h.auth = m_auth;
    // The key goes into the draft only for a key login, but m_keyId keeps it, so switching to
    // password and back restores the choice.
    h.keyId = m_auth == HostAuth::key ? m_keyId : std::nullopt;
    // Both conditions are needed: with a key login, or with saving switched off, the draft has no
    // password even if one is stored or typed.
    if (m_savePassword && m_auth == HostAuth::password)
        h.password = passwordOf(m_password, m_host ? m_host->password : std::nullopt);
    h.grade = m_grade;
    h.groupId = m_groupId;
    h.tags = m_tagList;
    h.memo = m_memo->text();
    const QString aiUser = m_aiUser->text().trimmed();
    // The user name decides whether the account exists at all. Emptying it drops the whole account
    // from the draft, whatever is chosen below it.
    if (!aiUser.isEmpty()) {
        AiAccount ai;
        ai.username = aiUser;
        ai.auth = m_aiAuth;
        ai.keyId = m_aiAuth == HostAuth::key ? m_aiKeyId : std::nullopt;
        if (m_aiAuth == HostAuth::password)
            ai.password =
                passwordOf(m_aiPassword, m_host && m_host->aiAccount ? m_host->aiAccount->password : std::nullopt);
        h.aiAccount = ai;
    }
    // The form has no inputs for these values. As the draft starts from a default Host, they would
    // be lost on saving if they were not copied over.
    if (m_host) {
        h.addressChangedAt = m_host->addressChangedAt;
        h.source = m_host->source;
        h.kestrow = m_host->kestrow;
    }
    return h;
}

// Compares the trimmed text, not the parsed number, so "022" or an empty port counts as a change
// from 22, while " 22 " does not. For a new host it is false.
bool HostEditor::addressChanged() const
{
    return m_host
           && (m_address->text().trimmed() != m_host->address
               || m_port->text().trimmed() != QString::number(m_host->port));
}

// Like the other choice handlers, this stores the value and lets refresh pass it to the control,
// so a call from code has the same effect as a click.
void HostEditor::chooseAuth(HostAuth auth)
{
    m_auth = auth;
    refresh();
}

void HostEditor::chooseAiAuth(HostAuth auth)
{
    m_aiAuth = auth;
    refresh();
}

void HostEditor::chooseGrade(ServerGrade grade)
{
    m_grade = grade;
    refresh();
}

void HostEditor::chooseGroup(const std::optional<QString> &groupId)
{
    m_groupId = groupId;
    refresh();
}

void HostEditor::chooseKey(const std::optional<QString> &keyId)
{
    m_keyId = keyId;
    refresh();
}

void HostEditor::chooseAiKey(const std::optional<QString> &keyId)
{
    m_aiKeyId = keyId;
    refresh();
}

// Switching off hides the password field but does not clear it, so switching on again brings back
// what was typed. Meanwhile draft leaves the password out.
void HostEditor::setSavePassword(bool on)
{
    m_savePassword = on;
    refresh();
}

// The order of the book's tag counts is kept. It matters because suggestions takes the first
// matches and stops at its limit.
QStringList HostEditor::knownTags() const
{
    QStringList out;
    for (const TagCount &c : m_book.tagCounts())
        out << c.tag;
    return out;
}

void HostEditor::refresh()
{
    // Nothing is validated while typing until a save has flagged something. From then on every
    // refresh checks the whole draft, so repaired fields lose their mark and newly broken ones
    // gain it. Once the list is empty, checking rests until the next save.
    if (!m_flagged.isEmpty())
        m_flagged = validateHost(draft());
    const auto flagged = [this](HostFieldError e) { return m_flagged.contains(e); };
    m_name->setError(flagged(HostFieldError::name));
    m_address->setError(flagged(HostFieldError::address));
    m_port->setError(flagged(HostFieldError::port));
    m_user->setError(flagged(HostFieldError::username));

    m_authChoice->setValue(m_auth);
    const bool key = m_auth == HostAuth::key;
    m_keyPicker->setVisible(key);
    m_keyPicker->refresh(m_keyId, flagged(HostFieldError::key));
    m_passwordPart->setVisible(!key);
    m_saveLine->setValue(m_savePassword);
    m_password->setVisible(m_savePassword);
    m_askLine->setVisible(!m_savePassword);

    m_gradeChoice->setValue(m_grade);
    m_gradeHint->setText(gradeHint(m_l10n, m_grade));

    // The leading none is the "no group" entry, so a host can be taken out of its group.
    QList<std::optional<QString>> groups{std::nullopt};
    for (const HostGroup &g : m_book.groups())
        groups << std::optional<QString>(g.id);
    m_groupPicker->setOptions(groups);
    m_groupPicker->setValue(m_groupId);

    m_tags->setTags(m_tagList, knownTags());

    // A host that came with an account keeps this part visible even when its name is emptied, so
    // the controls do not vanish while the name is being retyped.
    const bool showAi = !m_aiUser->text().trimmed().isEmpty() || (m_host && m_host->aiAccount);
    m_aiPart->setVisible(showAi);
    m_aiAuthChoice->setValue(m_aiAuth);
    m_aiKeyPicker->setVisible(m_aiAuth == HostAuth::key);
    m_aiKeyPicker->refresh(m_aiKeyId, false);
    m_aiPassword->setVisible(m_aiAuth == HostAuth::password);

    // The warning needs both a stored password and a changed address or port. It disappears again
    // when the original text is restored.
    const bool moved = m_host && m_host->password && addressChanged();
    m_movedSlot->setVisible(moved);
    m_errorSlot->setVisible(!m_flagged.isEmpty());
    m_failureNote->setText(m_failure.value_or(QString()));
    m_failureSlot->setVisible(m_failure.has_value());

    // An empty handler replaces the cancel action while a save runs, so the button cannot close
    // the dialog under it. The refresh after a failed save puts the action back.
    m_cancelButton->setOnPressed(m_busy ? std::function<void()>() : [this] { DialogRoute::pop(this); });
    m_saveButton->setBusy(m_busy);
}

void HostEditor::save()
{
    if (m_busy)
        return;
    // The draft is taken once, and this same copy is validated, stored and returned. Edits made
    // while the store runs do not reach it.
    const Host host = draft();
    m_flagged = validateHost(host);
    // The reason of a failed save is cleared only here, so it stays on show while the user types
    // and goes away with the next attempt.
    m_failure.reset();
    if (!m_flagged.isEmpty()) {
        refresh();
        return;
    }
    // Set before the task starts, so a second call returns at the top and cannot begin another
    // store.
    m_busy = true;
    refresh();
    runFor(
        this, startedTask([this, host] { return m_book.saveHost(host); }),
        [this, host] {
            m_busy = false;
            // The stored Host travels as the dialog's result, which showHostEditor converts back.
            DialogRoute::pop(this, QVariant::fromValue(host));
        },
        [this](std::exception_ptr failure) {
            // Busy has to end before the refresh below, which uses it to restore the cancel action
            // and the save button.
            m_busy = false;
            m_failure = storeFailureText(m_l10n, failure);
            qCWarning(lcHostEditor).noquote() << "호스트 저장 실패:" << describeException(failure);
            refresh();
        });
}

QCoro::Task<std::optional<Host>> showHostEditor(QWidget *context, const Services &services, std::optional<Host> host,
                                                std::optional<QString> groupId)
{
    HostBook *book = services.find<HostBook>();
    if (!book) {
        qCWarning(lcHostEditor) << "no host book: the editor cannot be shown";
        co_return std::nullopt;
    }
    // The editor keeps references to the book, the services and the localizations, so these must
    // outlive the dialog. The host and group id are moved in, as they are not needed here
    // afterwards.
    auto *editor = new HostEditor(*book, services, AppLocalizations::of(context), std::move(host), std::move(groupId));
    auto showing = showTermDialog(context, editor, false);
    const QVariant result = co_await showing;
    // Cancel closes the dialog without a value, which leaves a result that does not convert to a
    // Host and so becomes none.
    if (!result.canConvert<Host>())
        co_return std::nullopt;
    co_return result.value<Host>();
}

} // namespace vt
