/*
 * Lets the user choose changes to apply to several hosts at once and returns them as one
 * HostBatch, without saving anything itself. Each control writes its value into m_draft and calls
 * refresh(), which derives errors, visible parts and the Apply handler from that draft. Changes in
 * the host book arrive through refreshChoices(), which drops choices that no longer exist before
 * it refreshes. apply() closes the dialog with the batch, and showHostBatch() awaits that result
 * and unpacks it.
 */
#include "features/hosts/host_batch_dialog.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "features/hosts/host_form_parts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_input.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace vt {

Q_LOGGING_CATEGORY(lcHostBatch, "vt.features.hostbatch")

namespace {
constexpr int kBatchRowGap = 16;
} // namespace

// Blank text is valid and means the port is kept. "0", "65536" and "22a" are invalid, while " 2222
// " passes because the text is trimmed.
bool HostBatchDraft::portInvalid() const
{
    const QString text = portText.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    // ok also turns false when the number does not fit an int, so very long digit strings are
    // rejected as well.
    const int port = text.toInt(&ok);
    return !ok || port < 1 || port > 65535;
}

// Gives nothing both for input that cannot be applied and for a draft that changes nothing;
// refresh() uses this one answer to decide whether Apply has a handler.
std::optional<HostBatch> HostBatchDraft::batch() const
{
    // Choosing key login without naming a key is incomplete, and the check also guards the
    // dereference of keyId below.
    if (portInvalid() || (auth == BatchAuthPick::key && !keyId))
        return std::nullopt;
    HostBatch out;
    // portInvalid() was ruled out above, so non-blank text is known to be a number from 1 to 65535
    // and needs no further check.
    if (!portText.trimmed().isEmpty())
        out.port = portText.trimmed().toInt();
    // Just the picked method is read. A key chosen before switching to password stays in the draft
    // but does not reach the batch.
    if (auth == BatchAuthPick::key)
        out.auth = HostUseKey{*keyId};
    else if (auth == BatchAuthPick::password)
        out.auth = HostUsePassword{password.isEmpty() ? std::nullopt : std::optional<QString>(password)};
    out.grade = grade;
    // Three outcomes: an empty HostGroupChange takes the hosts out of their group, one with an id
    // moves them there, and leaving out.group unset keeps each host where it is.
    if (group == noGroup)
        out.group = HostGroupChange{};
    else if (group != keepGroup)
        out.group = HostGroupChange{group};
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Up to four names are listed in full; with six, the first four are followed by the "and more"
// text for 2.
QString batchNamesLine(const QStringList &names, const AppLocalizations &l10n)
{
    if (names.size() <= 4)
        return names.join(QStringLiteral(" · "));
    return names.mid(0, 4).join(QStringLiteral(" · ")) + QStringLiteral(" · ") + l10n.batchAndMore(names.size() - 4);
}

HostBatchDialog::HostBatchDialog(const Services &services, const AppLocalizations &l10n, const QString &title,
                                 const QString &applyLabel, const QString &note, const QStringList &names,
                                 std::optional<QString> keyHelp, bool withGroup, QWidget *parent)
    : TermDialog(title, {.content = new QWidget, .maxWidth = 480}, parent)
    , m_services(services)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("hostBatchDialog"));
    QVBoxLayout *column = formColumn(content());

    m_names = new StyledText(batchNamesLine(names, l10n), content());
    m_names->setObjectName(QStringLiteral("batchNames"));
    m_names->size(13).weight(600).wrap();
    column->addWidget(m_names);
    column->addSpacing(4);
    column->addWidget(hintLine(note, content()));
    column->addSpacing(kBatchRowGap);

    // The hint says that an empty field keeps the port, matching how batch() skips blank text.
    m_port = new TermTextInput({.hint = l10n.batchKeep(), .keyboardType = TermKeyboardType::number});
    m_port->setObjectName(QStringLiteral("batchPort"));
    m_port->setFixedWidth(120);
    connect(m_port, &TermTextInput::textChanged, this, [this](const QString &text) {
        m_draft.portText = text;
        refresh();
    });
    auto *portRow = formRow(l10n.batchPort(), m_port, content());
    column->addWidget(portRow);
    column->addSpacing(kBatchRowGap);

    // Starts on "keep", so a dialog opened and left alone has no login change to apply.
    m_authPick = new TermSegmented<BatchAuthPick>(BatchAuthPick::keep,
                                                  {{BatchAuthPick::keep, l10n.batchKeep()},
                                                   {BatchAuthPick::key, l10n.hostAuthKey()},
                                                   {BatchAuthPick::password, l10n.hostAuthPassword()}},
                                                  [this](const BatchAuthPick &pick) {
                                                      m_draft.auth = pick;
                                                      refresh();
                                                  });
    m_authPick->setObjectName(QStringLiteral("batchAuth"));
    auto *authBox = new QWidget;
    auto *authColumn = formColumn(authBox);
    auto *authLine = new QHBoxLayout;
    authLine->addWidget(m_authPick);
    authLine->addStretch(1);
    authColumn->addLayout(authLine);

    // The key and password parts are both built once, and refresh() shows the one that fits.
    // Switching between them therefore loses neither the chosen key nor the typed password.
    m_keySlot = new QWidget(authBox);
    auto *keyColumn = formColumn(m_keySlot);
    keyColumn->addSpacing(8);
    // Created without options; refreshChoices() fills it at the end of the constructor and again
    // on changes in the book.
    m_keyPicker = new TermFieldPicker<std::optional<QString>>(
        std::nullopt, {},
        [this](const std::optional<QString> &id) {
            m_draft.keyId = id;
            refresh();
        },
        [this](const std::optional<QString> &id) {
            if (!id)
                return m_l10n.hostPickKey();
            // The name is looked up by id each time the label is asked for, and an id the book
            // does not know falls back to the prompt to pick a key.
            const HostBook *book = m_services.find<HostBook>();
            const auto key = book ? book->key(id) : std::nullopt;
            return key ? key->name : m_l10n.hostPickKey();
        },
        m_keySlot);
    m_keyPicker->setObjectName(QStringLiteral("batchKey"));
    keyColumn->addWidget(m_keyPicker);
    // Takes the picker's place while the book holds no keys; refreshChoices() shows one or the
    // other.
    m_noKeys = new StyledText(l10n.batchNoKeys(), m_keySlot);
    m_noKeys->setObjectName(QStringLiteral("batchNoKeys"));
    m_noKeys->size(13).role(&Sem::muted).wrap();
    keyColumn->addWidget(m_noKeys);
    if (keyHelp) {
        keyColumn->addSpacing(6);
        keyColumn->addWidget(hintLine(*keyHelp, m_keySlot));
    }
    authColumn->addWidget(m_keySlot);

    m_passwordSlot = new QWidget(authBox);
    auto *passwordColumn = formColumn(m_passwordSlot);
    passwordColumn->addSpacing(8);
    m_password = new TermTextInput({.hint = l10n.batchPasswordHint(), .obscure = true}, m_passwordSlot);
    m_password->setObjectName(QStringLiteral("batchPassword"));
    // An empty password is still a valid choice: batch() then asks for password login with no
    // stored password, which counts as a change.
    connect(m_password, &TermTextInput::textChanged, this, [this](const QString &text) {
        m_draft.password = text;
        refresh();
    });
    passwordColumn->addWidget(m_password);
    passwordColumn->addSpacing(6);
    passwordColumn->addWidget(hintLine(l10n.batchPasswordNote(), m_passwordSlot));
    authColumn->addWidget(m_passwordSlot);
    column->addWidget(formRow(l10n.hostAuthLabel(), authBox, content()));
    column->addSpacing(kBatchRowGap);

    // Here nullopt stands for "keep", so the picked value can go into the batch unchanged.
    m_grade = new TermSegmented<std::optional<ServerGrade>>(std::nullopt,
                                                            {{std::nullopt, l10n.batchKeep()},
                                                             {ServerGrade::production, l10n.gradeProduction()},
                                                             {ServerGrade::staging, l10n.gradeStaging()},
                                                             {ServerGrade::development, l10n.gradeDevelopment()}},
                                                            [this](const std::optional<ServerGrade> &grade) {
                                                                m_draft.grade = grade;
                                                                refresh();
                                                            });
    m_grade->setObjectName(QStringLiteral("batchGrade"));
    auto *gradeBox = new QWidget;
    auto *gradeLine = new QHBoxLayout(gradeBox);
    gradeLine->setContentsMargins(0, 0, 0, 0);
    gradeLine->addWidget(m_grade);
    gradeLine->addStretch(1);
    column->addWidget(formRow(l10n.hostGradeLabel(), gradeBox, content()));

    // Without withGroup this picker is not created, which is why refreshChoices() and refresh()
    // test it before use. The draft's group then has no control that could change it.
    if (withGroup) {
        column->addSpacing(kBatchRowGap);
        m_groupPicker = new TermFieldPicker<QString>(
            HostBatchDraft::keepGroup, {},
            [this](const QString &group) {
                m_draft.group = group;
                refresh();
            },
            [this](const QString &group) {
                // The two marker values share a string type with real group ids, so they must be
                // told apart before the book is asked for a path.
                if (group == HostBatchDraft::keepGroup)
                    return m_l10n.batchKeep();
                if (group == HostBatchDraft::noGroup)
                    return m_l10n.hostNoGroup();
                const HostBook *book = m_services.find<HostBook>();
                return book ? book->groupPath(group) : group;
            });
        m_groupPicker->setObjectName(QStringLiteral("batchGroup"));
        column->addWidget(formRow(l10n.hostGroupLabel(), m_groupPicker, content()));
    }

    // Closes without a value, which showHostBatch() reports as no batch.
    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    cancel->setObjectName(QStringLiteral("batchCancel"));
    actionRow()->layout()->addWidget(cancel);
    // Created without a press handler; refresh() supplies one as soon as the draft yields a batch.
    m_apply = new TermButton(applyLabel, {.primary = true}, actionRow());
    m_apply->setObjectName(QStringLiteral("batchApply"));
    actionRow()->layout()->addWidget(m_apply);

    services.watch<HostBook>(this, [this] { refreshChoices(); });
    // The first fill comes last because it reaches the pickers, the slots and the Apply button,
    // all of which must exist by then.
    refreshChoices();
}

HostBatchDialog::~HostBatchDialog()
{
    // The typed password goes with the dialog.
    m_draft.password.fill(QChar(u'\0'));
    m_password->lineEdit()->clear();
}

void HostBatchDialog::refreshChoices()
{
    const HostBook *book = m_services.find<HostBook>();
    const QList<SshKey> keys = book ? book->keys() : QList<SshKey>();
    // The leading nullopt stays among the options, so "no key chosen" is a value the picker can
    // show.
    QList<std::optional<QString>> keyOptions{std::nullopt};
    for (const SshKey &k : keys)
        keyOptions << k.id;
    // A chosen key deleted meanwhile falls back to none.
    if (m_draft.keyId && !keyOptions.contains(m_draft.keyId))
        m_draft.keyId.reset();
    // Options go in before the value, so the value being set is already one of them.
    m_keyPicker->setOptions(keyOptions);
    m_keyPicker->setValue(m_draft.keyId);
    m_keyPicker->setVisible(!keys.isEmpty());
    m_noKeys->setVisible(keys.isEmpty());
    if (m_groupPicker) {
        QList<QString> groups{HostBatchDraft::keepGroup, HostBatchDraft::noGroup};
        for (const HostGroup &g : book ? book->groups() : QList<HostGroup>())
            groups << g.id;
        // A chosen group that was deleted falls back to "keep" and not to "no group", so its
        // disappearance never turns into taking hosts out of their groups.
        if (!groups.contains(m_draft.group))
            m_draft.group = HostBatchDraft::keepGroup;
        m_groupPicker->setOptions(groups);
        m_groupPicker->setValue(m_draft.group);
    }
    // The fallbacks above may have changed the draft. If the chosen key is gone, for example,
    // batch() yields nothing and this call withdraws the Apply handler.
    refresh();
}

// Brings the controls in line with the draft, so code that changes the draft must call this
// afterwards. The port and password texts are not written back, since those fields are where the
// draft gets them.
void HostBatchDialog::refresh()
{
    m_port->setError(m_draft.portInvalid());
    m_authPick->setValue(m_draft.auth);
    m_keySlot->setVisible(m_draft.auth == BatchAuthPick::key);
    m_passwordSlot->setVisible(m_draft.auth == BatchAuthPick::password);
    m_keyPicker->setValue(m_draft.keyId);
    m_grade->setValue(m_draft.grade);
    if (m_groupPicker)
        m_groupPicker->setValue(m_draft.group);
    // An empty function leaves Apply with nothing to run while the draft is invalid or changes
    // nothing.
    m_apply->setOnPressed(m_draft.batch() ? std::function<void()>([this] { apply(); }) : std::function<void()>());
    // Showing or hiding a slot changes the height the dialog needs, so the layout is told to ask
    // again.
    updateGeometry();
}

void HostBatchDialog::apply()
{
    // The batch is computed afresh from the draft, so the result matches the state at the moment
    // of the press.
    if (const auto batch = m_draft.batch())
        DialogRoute::pop(this, QVariant::fromValue(*batch));
}

QCoro::Task<std::optional<HostBatch>> showHostBatch(QWidget *context, const Services &services, QString title,
                                                    QString applyLabel, QString note, QStringList names,
                                                    std::optional<QString> keyHelp, bool withGroup)
{
    // The dialog keeps a reference to the services, so they must outlive it and not just this
    // call.
    auto *dialog = new HostBatchDialog(services, AppLocalizations::of(context), title, applyLabel, note, names,
                                       std::move(keyHelp), withGroup);
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // A dialog closed without a batch, as by Cancel, carries no convertible value and so ends as
    // nullopt.
    if (!result.canConvert<HostBatch>())
        co_return std::nullopt;
    co_return result.value<HostBatch>();
}

} // namespace vt
