/*
 * Two dialogs that put secrets into the host book as keys: one imports or generates an SSH key,
 * the other stores an HTTPS deploy token for a host and repository. Both keep their state in
 * members and call refresh to bring the widgets in line with it, and both mark themselves busy
 * before starting a save, so that a second submit is ignored. Results and failures come back
 * through the callbacks given to runFor. The coroutines at the end look up the services, show a
 * dialog and wait for it to close; the key one hands back the saved key.
 */
#include "features/hosts/key_dialogs.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "domain/models/host.h"
#include "domain/ports/ssh_key_tool.h"
#include "domain/rules/git_repo.h"
#include "domain/rules/identifiers.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/file_panel.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcKeyDialogs, "vt.features.keys")

namespace {

// A key file is a few kilobytes; more is not a key this dialog reads.
constexpr qint64 kKeyTextReadLimit = 1 << 20;
// Compared with the trimmed token: 7 characters are refused, 8 pass.
constexpr int kMinTokenLength = 8;

// Turns an empty passphrase field into nullopt, so "no passphrase" reaches the key tool and the
// stored key as an absent value, not as an empty string.
std::optional<QString> noneIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The public line on the terminal's colours, selectable for copying by hand.
class PublicLineBox : public QWidget
{
public:
    // Sets up layout and text only; colours and font come from restyle, which first runs when the
    // box is shown.
    PublicLineBox(const QString &line, QWidget *parent)
        : QWidget(parent)
    {
        auto *column = formColumn(this);
        column->setContentsMargins(14, 12, 14, 12);
        label = new QLabel(line, this);
        label->setObjectName(QStringLiteral("keyPublicLine"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(label);
    }
    QLabel *label;

protected:
    void changeEvent(QEvent *e) override
    {
        // The label carries a palette of its own, so without this it would keep the old text
        // colour after the box's palette changes.
        if (e->type() == QEvent::PaletteChange)
            restyle();
        QWidget::changeEvent(e);
    }
    void showEvent(QShowEvent *e) override
    {
        restyle();
        QWidget::showEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        paintRoundedBox(p, QRectF(rect()), 10, sem.termBg(), sem.line, 1);
    }

private:
    void restyle()
    {
        // The colours are looked up anew on each call and not cached, so this can be repeated
        // after any change. Only the text colour of the label's palette is replaced; the
        // background is painted by the box itself.
        const Sem &sem = Tokens::c(this);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, sem.termFg());
        label->setPalette(pal);
        label->setFont(kestrowTextIn(sem.termFg(), 12, true).font());
        // A base64 line has no spaces: let it break anywhere.
        label->setText(label->text());
    }
};

} // namespace

// --- KeyDialog ---

KeyDialog::KeyDialog(HostBook &book, const SshKeyTool &tool, const AppLocalizations &l10n, QWidget *parent)
    : TermDialog(l10n.addKey(), {.content = new QWidget, .maxWidth = dialogWidth}, parent)
    , m_book(book)
    , m_tool(tool)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("keyDialog"));
    QVBoxLayout *outer = formColumn(content());
    // The whole form sits in one widget so that showMade can hide it in one step and put the
    // public key in its place.
    m_form = new QWidget(content());
    outer->addWidget(m_form);
    QVBoxLayout *column = formColumn(m_form);

    m_modeChoice = new TermSegmented<KeyMode>(
        m_mode, {{KeyMode::import, l10n.keyModeImport()}, {KeyMode::generate, l10n.keyModeGenerate()}},
        [this](const KeyMode &m) { chooseMode(m); }, false, m_form);
    m_modeChoice->setObjectName(QStringLiteral("keyMode"));
    column->addWidget(m_modeChoice, 0, Qt::AlignLeft);
    column->addSpacing(16);

    m_name = new TermTextInput({.hint = l10n.keyNameHint(), .autofocus = true});
    m_name->setObjectName(QStringLiteral("keyName"));
    column->addWidget(formRow(l10n.hostNameLabel(), m_name, m_form));

    m_privatePart = new QWidget(m_form);
    QVBoxLayout *privateColumn = formColumn(m_privatePart);
    privateColumn->addSpacing(16);
    auto *labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->addWidget(new TermLabel(l10n.keyPrivateLabel(), m_privatePart), 1, Qt::AlignBottom);
    auto *fromFile = new TermButton(l10n.keyFromFile(),
                                    {.onPressed =
                                         [this] {
                                             // Checked when the panel is opened and again in
                                             // loadFile, because the chosen path arrives later,
                                             // when a generation or save may be running.
                                             if (m_busy)
                                                 return;
                                             openFilePanel(this, {}, [this](const QString &path) { loadFile(path); });
                                         },
                                     .icon = shellIcon(ShellIcon::file),
                                     .small = true},
                                    m_privatePart);
    fromFile->setObjectName(QStringLiteral("keyFromFile"));
    labelRow->addWidget(fromFile);
    privateColumn->addLayout(labelRow);
    privateColumn->addSpacing(6);
    m_private =
        new TermTextArea({.hint = l10n.keyPrivateHint(), .minLines = 4, .maxLines = 6, .mono = true}, m_privatePart);
    m_private->setObjectName(QStringLiteral("keyPrivate"));
    privateColumn->addWidget(m_private);
    column->addWidget(m_privatePart);

    m_passPart = new QWidget(m_form);
    QVBoxLayout *passColumn = formColumn(m_passPart);
    passColumn->addSpacing(16);
    m_passLabel = new TermLabel(l10n.keyPassphraseLabel(), m_passPart);
    passColumn->addWidget(m_passLabel);
    m_passphrase = new TermTextInput({.obscure = true}, m_passPart);
    m_passphrase->setObjectName(QStringLiteral("keyPassphrase"));
    passColumn->addWidget(m_passphrase);
    passColumn->addSpacing(4);
    m_saveLine = new TermCheckLine(
        m_savePassphrase, l10n.keySavePassphrase(),
        [this](bool on) {
            m_savePassphrase = on;
            refresh();
        },
        m_passPart);
    m_saveLine->setObjectName(QStringLiteral("keySavePassphrase"));
    passColumn->addWidget(m_saveLine, 0, Qt::AlignLeft);
    column->addWidget(m_passPart);

    m_errorNote = new TermNote(QString(), TermNoteKind::error);
    m_errorNote->setObjectName(QStringLiteral("keyError"));
    m_errorSlot = noteSlot(m_errorNote, m_form);
    column->addWidget(m_errorSlot);

    // An edit of the private key drops the old error and has refresh test the text again, so the
    // passphrase row comes and goes with what is pasted.
    connect(m_private, &TermTextArea::textChanged, this, [this] {
        m_error.reset();
        refresh();
    });

    m_cancel = new TermButton(l10n.cancel(), {}, actionRow());
    m_cancel->setObjectName(QStringLiteral("keyCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    // Created without a label, as the cancel button is created without a handler; the refresh that
    // ends the constructor supplies both.
    m_primary = new TermButton(QString(), {.onPressed = [this] { submit(); }, .primary = true}, actionRow());
    m_primary->setObjectName(QStringLiteral("keySubmit"));
    actionRow()->layout()->addWidget(m_primary);
    refresh();
}

// Empties the secret fields while the widgets still exist: this body runs before the QWidget base
// destroys its children.
KeyDialog::~KeyDialog()
{
    m_private->clear();
    m_passphrase->setText(QString());
    m_passphrase->lineEdit()->clear();
}

// Only the error is dropped on a change of mode. The name, key text and passphrase stay as typed,
// so switching there and back loses nothing.
void KeyDialog::chooseMode(KeyMode mode)
{
    m_mode = mode;
    m_error.reset();
    refresh();
}

// Derives the form's visible state from m_mode, m_busy, m_error, m_savePassphrase and the key
// text. Code that changes one of these members calls this afterwards; nothing else updates the
// rows, notes and buttons. Once a key has been made the form is hidden for good, and the call does
// nothing.
void KeyDialog::refresh()
{
    if (m_made)
        return;
    const bool generate = m_mode == KeyMode::generate;
    m_modeChoice->setValue(m_mode);
    m_privatePart->setVisible(!generate);
    // Generating always offers a passphrase; importing asks for one only when the pasted text is
    // an encrypted key.
    m_passPart->setVisible(generate || m_tool.isEncrypted(m_private->text()));
    m_passLabel->setText(generate ? m_l10n.keyPassphraseOptional() : m_l10n.keyPassphraseLabel());
    m_saveLine->setValue(m_savePassphrase);
    m_errorNote->setText(m_error.value_or(QString()));
    m_errorSlot->setVisible(m_error.has_value());
    m_primary->setLabel(generate ? m_l10n.keyGenerate() : m_l10n.keyModeImport());
    m_primary->setBusy(m_busy);
    // While work is running the cancel button gets an empty handler, so pressing it cannot close
    // the dialog before the result is in.
    m_cancel->setOnPressed(m_busy ? std::function<void()>() : [this] { DialogRoute::pop(this); });
}

void KeyDialog::submit()
{
    // m_busy covers a running generation or save, m_made the time after a generated key was
    // stored; in both a second submit would create another key.
    if (m_busy || m_made)
        return;
    if (m_mode == KeyMode::import)
        importKey();
    else
        generate();
}

// Checks the fields, has the key tool parse the text, and only then builds the key and passes it
// to store. A key that cannot be parsed therefore never reaches the book; the problem is shown in
// the form, which stays filled in for another try.
void KeyDialog::importKey()
{
    const QString name = m_name->text().trimmed();
    const QString text = m_private->text().trimmed();
    if (name.isEmpty() || text.isEmpty()) {
        m_error = m_l10n.keyMissing();
        refresh();
        return;
    }
    // Taken as typed, unlike the name and key text, since spaces can be part of a passphrase.
    const std::optional<QString> passphrase = noneIfEmpty(m_passphrase->text());
    ParsedKey parsed;
    try {
        parsed = m_tool.parse(text, name, passphrase);
    } catch (const KeyReadError &e) {
        switch (e.problem()) {
        case KeyProblem::needsPassphrase:
            m_error = m_l10n.keyNeedsPassphrase();
            break;
        case KeyProblem::wrongPassphrase:
            m_error = m_l10n.keyWrongPassphrase();
            break;
        case KeyProblem::unsupported:
            m_error = m_l10n.keyUnreadable();
            break;
        }
        refresh();
        return;
    }
    SshKey key;
    key.id = newUuidV4();
    key.name = name;
    key.type = parsed.type;
    // The text was trimmed above, so the stored key ends in exactly one newline however many were
    // pasted: a key followed by three blank lines and one with no final newline are stored alike.
    key.privateKey = text + QLatin1Char('\n');
    key.publicKey = parsed.publicKey;
    // The field can still hold text typed in generate mode, so the passphrase is kept only when
    // the key is really encrypted and the box is ticked.
    if (m_tool.isEncrypted(text) && m_savePassphrase)
        key.passphrase = passphrase;
    store(std::move(key), false);
}

// Asks the key tool for an Ed25519 pair and waits without blocking the UI. On success the pair
// goes on to store, which saves it and then shows the public line; on failure the form becomes
// usable again with the error in it.
void KeyDialog::generate()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_error = m_l10n.keyMissing();
        refresh();
        return;
    }
    // Set before the task starts and left set when store takes over, so there is no idle moment
    // between generating and saving in which submit could start again.
    m_busy = true;
    m_error.reset();
    refresh();
    const std::optional<QString> passphrase = noneIfEmpty(m_passphrase->text());
    // Name and passphrase are captured by value: the stored key gets the ones it was generated
    // with, whatever the fields hold when the task finishes.
    runFor(
        this, m_tool.generateEd25519(name, passphrase),
        [this, name, passphrase](GeneratedKey made) {
            SshKey key;
            key.id = newUuidV4();
            key.name = name;
            key.type = QStringLiteral("ed25519");
            key.privateKey = made.privateKey;
            key.publicKey = made.publicKey;
            if (m_savePassphrase)
                key.passphrase = passphrase;
            store(std::move(key), true);
        },
        [this](std::exception_ptr failure) {
            m_busy = false;
            m_error = storeFailureText(m_l10n, failure);
            qCWarning(lcKeyDialogs).noquote() << "키 만들기 실패:" << describeException(failure);
            refresh();
        });
}

// The shared last step of both modes. It saves the key in the book, then either closes the dialog
// or shows the new public key, depending on `generated`. A failed save clears m_busy, so the user
// can submit again; a retry builds a new key with a new id, and in generate mode also a new pair.
void KeyDialog::store(SshKey key, bool generated)
{
    m_busy = true;
    m_error.reset();
    refresh();
    runFor(
        this, startedTask([this, key] { return m_book.saveKey(key); }),
        [this, key, generated] {
            // An import closes at once with the key as the dialog's result. A generated key keeps
            // the dialog open, since its public line is new to the user and still has to be copied
            // to a server.
            m_busy = false;
            if (generated)
                showMade(key);
            else
                DialogRoute::pop(this, QVariant::fromValue(key));
        },
        [this](std::exception_ptr failure) {
            m_busy = false;
            m_error = storeFailureText(m_l10n, failure);
            qCWarning(lcKeyDialogs).noquote() << "키 저장 실패:" << describeException(failure);
            refresh();
        });
}

// Turns the dialog into its second state: the form and its two buttons are hidden, and the public
// line with copy and close buttons takes their place. There is no way back to the form. Called
// only after the save has succeeded.
void KeyDialog::showMade(const SshKey &key)
{
    // Must come first. Clearing the private key below can trigger textChanged and with it refresh,
    // which returns early only because m_made is set.
    m_made = key;
    // The key is stored: what was typed has no further use here.
    m_private->clear();
    m_passphrase->setText(QString());
    m_form->hide();
    titleText()->setText(m_l10n.keyMadeTitle(key.name));
    m_madeView = new QWidget(content());
    QVBoxLayout *column = formColumn(m_madeView);
    column->addWidget(dialogBody(m_l10n.keyMadeBody(), m_madeView));
    column->addSpacing(12);
    auto *box = new PublicLineBox(key.publicKey, m_madeView);
    m_publicLine = box->label;
    column->addWidget(box);
    content()->layout()->addWidget(m_madeView);

    m_cancel->hide();
    m_primary->hide();
    auto *copy =
        new TermButton(m_l10n.keyCopyPublic(),
                       {.onPressed = [this] { copyPublic(); }, .icon = shellIcon(ShellIcon::copy)}, actionRow());
    copy->setObjectName(QStringLiteral("keyCopyPublic"));
    actionRow()->layout()->addWidget(copy);
    // Closing passes on the stored key, so the caller gets the same kind of result as after an
    // import.
    auto *close = new TermButton(
        m_l10n.dialogClose(),
        {.onPressed = [this] { DialogRoute::pop(this, QVariant::fromValue(*m_made)); }, .primary = true}, actionRow());
    close->setObjectName(QStringLiteral("keyClose"));
    actionRow()->layout()->addWidget(close);
    close->setFocus(Qt::OtherFocusReason);
    updateGeometry();
}

void KeyDialog::copyPublic()
{
    if (m_made)
        QGuiApplication::clipboard()->setText(m_made->publicKey);
}

// Puts the file's text into the private key field, as if it had been pasted; nothing is parsed
// until submit. At most 1,048,576 bytes (1 << 20) are read, so choosing a huge file by mistake
// does not pull all of it into memory.
void KeyDialog::loadFile(const QString &path)
{
    if (m_busy)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_private->setText(QString::fromUtf8(file.read(kKeyTextReadLimit)));
    // A name already typed wins. With a blank one, a file chosen as "/keys/id_ed25519" gives the
    // name "id_ed25519".
    if (m_name->text().trimmed().isEmpty())
        m_name->setText(QFileInfo(path).fileName());
}

// --- DeployTokenDialog ---

DeployTokenDialog::DeployTokenDialog(HostBook &book, const AppLocalizations &l10n, QWidget *parent)
    : TermDialog(l10n.deployTitle(), {.content = new QWidget, .maxWidth = dialogWidth}, parent)
    , m_book(book)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("deployTokenDialog"));
    QVBoxLayout *column = formColumn(content());
    column->addWidget(dialogBody(l10n.deployBody(), content()));
    column->addSpacing(16);

    auto *hostBox = new QWidget;
    QVBoxLayout *hostColumn = formColumn(hostBox);
    // The options are host ids, and the second callback turns an id into the name to display. An
    // id that the book no longer has gives an empty text.
    m_hostPicker = new TermFieldPicker<QString>(
        QString(), {}, [this](const QString &id) { pickHost(id); },
        [this](const QString &id) {
            const std::optional<Host> h = m_book.host(id);
            return h ? h->name : QString();
        },
        hostBox);
    m_hostPicker->setObjectName(QStringLiteral("deployHost"));
    hostColumn->addWidget(m_hostPicker);
    m_noHost = new TermNote(l10n.deployNoHost(), TermNoteKind::warn, {}, hostBox);
    m_noHost->setObjectName(QStringLiteral("deployNoHost"));
    hostColumn->addWidget(m_noHost);
    column->addWidget(formRow(l10n.deployHostLabel(), hostBox, content()));
    column->addSpacing(16);

    m_repo =
        new TermTextInput({.hint = l10n.deployRepoHint(), .autofocus = true, .keyboardType = TermKeyboardType::url});
    m_repo->setObjectName(QStringLiteral("deployRepo"));
    column->addWidget(formRow(l10n.deployRepoLabel(), m_repo, content()));
    column->addSpacing(16);
    m_user = new TermTextInput({.hint = l10n.deployUserHint()});
    m_user->setObjectName(QStringLiteral("deployUser"));
    column->addWidget(formRow(l10n.deployUserLabel(), m_user, content()));
    column->addSpacing(16);
    // Return in the token field saves just as the button does, which is why save itself checks
    // m_saving and does not rely on the button being busy.
    m_token = new TermTextInput({.obscure = true, .onSubmitted = [this](const QString &) { save(); }});
    m_token->setObjectName(QStringLiteral("deployToken"));
    column->addWidget(formRow(l10n.deployTokenLabel(), m_token, content()));

    m_errorNote = new TermNote(QString(), TermNoteKind::error);
    m_errorNote->setObjectName(QStringLiteral("deployError"));
    m_errorSlot = noteSlot(m_errorNote, content());
    column->addWidget(m_errorSlot);

    m_cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    m_cancel->setObjectName(QStringLiteral("deployCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    m_save = new TermButton(l10n.hostSave(), {.onPressed = [this] { save(); }, .primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("deploySave"));
    actionRow()->layout()->addWidget(m_save);

    // Hosts can be added, renamed or removed while the dialog is open. refresh rebuilds the host
    // choices but leaves the repository, user and token fields alone, so typed text survives.
    connect(&m_book, &HostBook::changed, this, [this] { refresh(); });
    refresh();
}

// Empties the token field before the base class destroys the widgets.
DeployTokenDialog::~DeployTokenDialog()
{
    m_token->lineEdit()->clear();
}

// The host the dialog works with: the picked one, else the first in the book, else none. refresh
// displays this value and save uses it, so the two agree even when the user never touched the
// picker. The fallback is not stored in m_hostId, so until a host is picked it follows the book's
// order.
std::optional<QString> DeployTokenDialog::shownHostId() const
{
    if (m_hostId)
        return m_hostId;
    const QList<Host> hosts = m_book.hosts();
    return hosts.isEmpty() ? std::nullopt : std::optional<QString>(hosts.first().id);
}

void DeployTokenDialog::pickHost(const QString &hostId)
{
    m_hostId = hostId;
    refresh();
}

void DeployTokenDialog::refresh()
{
    const QList<Host> hosts = m_book.hosts();
    // With no hosts the warning takes the picker's place, and save refuses with the same text.
    m_noHost->setVisible(hosts.isEmpty());
    m_hostPicker->setVisible(!hosts.isEmpty());
    QList<QString> ids;
    for (const Host &h : hosts)
        ids << h.id;
    m_hostPicker->setOptions(ids);
    m_hostPicker->setValue(shownHostId().value_or(QString()));
    m_errorNote->setText(m_error.value_or(QString()));
    m_errorSlot->setVisible(m_error.has_value());
    m_save->setBusy(m_saving);
}

// Validates the fields, looks for an entry this token supersedes, and saves the result as a key of
// type "token". The token itself goes into privateKey, and the deploy tag records the host,
// repository and user it belongs to.
void DeployTokenDialog::save()
{
    if (m_saving)
        return;
    const std::optional<Host> host = m_book.host(shownHostId());
    const std::optional<GitRepo> repo = parseGitRepo(m_repo->text());
    const QString user = m_user->text().trimmed();
    const QString token = m_token->text().trimmed();
    // Only the first problem found is shown, in the order of the fields: host, repository, then
    // user and token. A repository that parses but is not https is refused as well, because a
    // token with a user name is a login for HTTPS.
    if (!host)
        m_error = m_l10n.deployNoHost();
    else if (!repo || !repo->https)
        m_error = m_l10n.deployBadRepo();
    else if (user.isEmpty() || token.size() < kMinTokenLength)
        m_error = m_l10n.deployBadToken();
    else
        m_error.reset();
    if (m_error) {
        refresh();
        return;
    }
    // A token for the same host and repository is renewed, not added twice. Repositories are
    // compared by slug after parsing, so the stored address need not match the typed one letter
    // for letter. If host A already has a token for a repository, a new one for A reuses that
    // entry's id, while one for host B gets a fresh UUID.
    std::optional<SshKey> replaced;
    for (const SshKey &k : m_book.keys()) {
        if (k.type != QLatin1String("token") || !k.deploy || k.deploy->hostId != host->id)
            continue;
        const std::optional<GitRepo> stored = parseGitRepo(k.deploy->repository);
        if (stored && stored->slug() == repo->slug()) {
            replaced = k;
            break;
        }
    }
    SshKey entry;
    entry.id = replaced ? replaced->id : newUuidV4();
    entry.name = m_l10n.deployEntryName(host->name, repo->path);
    entry.type = QStringLiteral("token");
    entry.privateKey = token;
    DeployTag tag;
    tag.hostId = host->id;
    tag.repository = repo->httpsUrl();
    // A renewed entry keeps its first creation time; only a new one is stamped with the current
    // time.
    tag.createdAt = replaced && replaced->deploy ? replaced->deploy->createdAt : Instant::systemNow();
    tag.tokenUser = user;
    entry.deploy = tag;
    // Stays set after a successful save, as the dialog closes then; only a failure clears it to
    // allow another try with the fields as they were.
    m_saving = true;
    refresh();
    runFor(
        this, startedTask([this, entry] { return m_book.saveKey(entry); }), [this] { DialogRoute::pop(this); },
        [this](std::exception_ptr failure) {
            m_saving = false;
            m_error = storeFailureText(m_l10n, failure);
            qCWarning(lcKeyDialogs).noquote() << "배포 토큰 저장 실패:" << describeException(failure);
            refresh();
        });
}

// Resolves to the key that was imported or generated, by then already saved in the book, or to
// nullopt when the dialog ends without one or a needed service is missing. The dialog works on the
// book by reference, so the book must outlive it.
QCoro::Task<std::optional<SshKey>> showKeyDialog(QWidget *context, const Services &services)
{
    HostBook *book = services.find<HostBook>();
    SshKeyTool *tool = services.find<SshKeyTool>();
    if (!book || !tool) {
        qCWarning(lcKeyDialogs) << "no host book or key tool: the key dialog cannot be shown";
        co_return std::nullopt;
    }
    auto *dialog = new KeyDialog(*book, *tool, AppLocalizations::of(context));
    auto showing = showTermDialog(context, dialog, false);
    const QVariant result = co_await showing;
    // Cancel closes the dialog without a value, and such an empty result does not convert to
    // SshKey.
    if (!result.canConvert<SshKey>())
        co_return std::nullopt;
    co_return result.value<SshKey>();
}

// Returns nothing to the caller: a saved token is seen through the book's own change signal, and
// without a book the call logs a warning and ends.
QCoro::Task<> showDeployTokenDialog(QWidget *context, const Services &services)
{
    HostBook *book = services.find<HostBook>();
    if (!book) {
        qCWarning(lcKeyDialogs) << "no host book: the deploy-token dialog cannot be shown";
        co_return;
    }
    auto *dialog = new DeployTokenDialog(*book, AppLocalizations::of(context));
    auto showing = showTermDialog(context, dialog, false);
    co_await showing;
}

} // namespace vt
