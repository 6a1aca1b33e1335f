/*
 * Builds two dialogs and hands their answers to coroutine callers as optionals. The connection
 * form starts from a draft out of Ec2Book and keeps the chosen key and grade in members beside its
 * text fields. Edits lead to refresh(), which works out the port error, the marked chip and
 * whether saving is possible. save() starts the book's task: success closes the route with the
 * Host as its value, failure shows a note and allows another try. The group picker keeps no state,
 * as a clicked row closes the route with its own id.
 */
#include "features/cloud/ec2_dialogs.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "features/cloud/cloud_views.h"
#include "features/hosts/host_editor.h"
#include "features/hosts/host_form_parts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcEc2Dialogs, "vt.features.ec2dialogs")

namespace {

constexpr int kFieldGap = 16;
// Plain ASCII login names, read with fromLatin1. Each one becomes a chip's text, the value put
// into the user field and the suffix of the chip's object name.
const char *const kPresetUsers[] = {"ec2-user", "ubuntu", "admin"};

// One group of the picker: its name in bold (the id when unnamed) and the id in mono at the right.
class SecurityGroupRow : public TapTarget
{
public:
    SecurityGroupRow(const QString &id, const QString &name, QWidget *parent)
        : TapTarget(parent)
    {
        setObjectName(QStringLiteral("groupRow_") + id);
        setProperty("groupId", id);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        auto *label = new StyledText(name.isEmpty() ? id : name, this);
        label->setObjectName(QStringLiteral("groupName"));
        label->size(14).weight(600).maxLines(1);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(label, 1);
        auto *code = new StyledText(id, this);
        code->setObjectName(QStringLiteral("groupId"));
        code->size(12).mono().role(&Sem::muted);
        row->addWidget(code);
        setAccessibleName(label->text());
        // The id travels as the route's result, and pickSecurityGroup() receives it from its
        // await. It is captured by value because the constructor argument is gone by the time of a
        // click.
        connect(this, &QAbstractButton::clicked, this, [this, id] { DialogRoute::pop(this, id); });
    }

protected:
    void paintEvent(QPaintEvent *) override { paintTapCard(this, 10); }
};

} // namespace

std::optional<int> ec2PortValue(const QString &text)
{
    bool ok = false;
    // Base 10 is fixed, so "022" gives 22 and not an octal 18. Blank text, letters or a number too
    // large for int clear `ok`, while 0 and 65536 parse but fail the range check.
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

Ec2Preset::Ec2Preset(const QString &text, std::function<void()> action, QWidget *parent)
    : TapTarget(parent)
{
    setText(text);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The chip does not select itself on a click. The action changes the user field, and the
    // field's textChanged leads to Ec2Info::refresh(), which marks the chip that matches.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void Ec2Preset::setSelected(bool selected)
{
    // refresh() calls this for every chip on each keystroke, so an unchanged state returns before
    // it causes a repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize Ec2Preset::sizeHint() const
{
    // Measured with the same font as paintEvent() draws with; change both together or the text may
    // no longer fit. The width is rounded up before the padding: an advance of 40.3 gives 41 + 20
    // = 61.
    const QFontMetricsF fm(kestrowTextIn(Qt::black, 12, false, 500).font());
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 20, 26};
}

void Ec2Preset::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel border on pixel centres, so it stays sharp and inside
    // the widget. The radius of 13 is half the fixed height of 26, which gives the chip round
    // ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, 13, m_selected ? sem.accentBg : sem.surface, m_selected ? sem.accent : sem.lineStrong);
    paintStateLayer(p, box, 13, sem);
    p.setFont(kestrowTextIn(Qt::black, 12, false, 500).font());
    p.setPen(m_selected ? sem.accent : sem.textSub);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// The title reads `row` before m_row takes it by move, which holds because the base class is
// initialised before the members. Services and texts are kept as references and must outlive the
// dialog.
Ec2Info::Ec2Info(const Services &services, const AppLocalizations &l10n, Ec2Row row, bool connecting, QWidget *parent)
    : TermDialog(l10n.ec2InfoTitle(row.instance.shownName()), {.content = new QWidget, .maxWidth = 500}, parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_row(std::move(row))
{
    setObjectName(QStringLiteral("ec2InfoDialog"));
    // Without an Ec2Book the form still opens, on a default draft, but save() then returns early.
    if (const Ec2Book *book = services.find<Ec2Book>())
        m_draft = book->draftOf(m_row.account, m_row.instance);
    m_keyId = m_draft.keyId;
    m_gradeValue = m_draft.grade;

    QVBoxLayout *column = formColumn(content());
    column->addWidget(dialogBody(l10n.ec2InfoIntro(), content()));
    column->addSpacing(kFieldGap);

    auto *userBox = new QWidget;
    auto *userColumn = formColumn(userBox);
    m_user = new TermTextInput({.autofocus = true}, userBox);
    m_user->setObjectName(QStringLiteral("ec2User"));
    m_user->setText(m_draft.user);
    userColumn->addWidget(m_user);
    userColumn->addSpacing(8);
    auto *presetLine = new QHBoxLayout;
    presetLine->setSpacing(6);
    for (const char *preset : kPresetUsers) {
        const QString text = QString::fromLatin1(preset);
        // Setting the text goes through the same textChanged path as typing, so the save button
        // and the chip marks follow without further calls here.
        auto *chip = new Ec2Preset(
            text, [this, text] { m_user->setText(text); }, userBox);
        chip->setObjectName(QStringLiteral("ec2Preset_") + text);
        presetLine->addWidget(chip);
        m_presets << chip;
    }
    presetLine->addStretch(1);
    userColumn->addLayout(presetLine);
    column->addWidget(formRow(l10n.ec2InfoUser(), userBox, content(), l10n.ec2InfoUserHelp()));
    column->addSpacing(kFieldGap);

    m_port = new TermTextInput({.keyboardType = TermKeyboardType::number});
    m_port->setObjectName(QStringLiteral("ec2Port"));
    m_port->setFixedWidth(120);
    m_port->setText(QString::number(m_draft.port));
    column->addWidget(formRow(l10n.ec2InfoPort(), m_port, content(), l10n.ec2InfoPortHelp()));
    column->addSpacing(kFieldGap);

    const HostBook *hosts = services.find<HostBook>();
    const QList<SshKey> keys = hosts ? hosts->keys() : QList<SshKey>();
    const std::optional<QString> &keyName = m_row.instance.keyName;
    // The label names the key pair the instance reports, if there is one. It is a hint for the
    // user: the picker below lists the keys of the HostBook, and nothing here matches the two by
    // name.
    const QString keyLabel = keyName ? l10n.ec2InfoKeyFor(*keyName) : l10n.ec2InfoKey();
    QWidget *keyField = nullptr;
    if (keys.isEmpty()) {
        // Without a key the host is saved for password sign-in.
        m_keyId.reset();
        m_noKeys = new StyledText(l10n.ec2InfoNoKeys());
        m_noKeys->setObjectName(QStringLiteral("ec2NoKeys"));
        m_noKeys->size(13).role(&Sem::muted).wrap();
        keyField = m_noKeys;
    } else {
        // The first option is the empty optional, which stands for no key and is shown as
        // ec2InfoKeyNone().
        QList<std::optional<QString>> options{std::nullopt};
        for (const SshKey &k : keys)
            options << k.id;
        // A draft can name a key that the HostBook does not list. It falls back to no key, so that
        // the picker never starts on a value outside its options and save() does not pass on that
        // id.
        if (m_keyId && !options.contains(m_keyId))
            m_keyId.reset();
        m_keyPicker = new TermFieldPicker<std::optional<QString>>(
            m_keyId, options,
            [this](const std::optional<QString> &id) {
                m_keyId = id;
                refresh();
            },
            [this, keys](const std::optional<QString> &id) {
                for (const SshKey &k : keys) {
                    if (id && k.id == *id)
                        return k.name;
                }
                return m_l10n.ec2InfoKeyNone();
            });
        m_keyPicker->setObjectName(QStringLiteral("ec2Key"));
        keyField = m_keyPicker;
    }
    const QString keyHelp = keyName && !keys.isEmpty() ? l10n.ec2InfoKeyHelp() : QString();
    auto *keyRow = formRow(keyLabel, keyField, content(), keyHelp);
    keyRow->setObjectName(QStringLiteral("ec2KeyRow"));
    column->addWidget(keyRow);
    column->addSpacing(kFieldGap);

    m_grade = gradeSegments(l10n, m_gradeValue, [this](const ServerGrade &grade) {
        m_gradeValue = grade;
        refresh();
    });
    m_grade->setObjectName(QStringLiteral("ec2Grade"));
    QWidget *gradeBox = leftAligned(m_grade);
    column->addWidget(formRow(l10n.ec2InfoGrade(), gradeBox, content(), l10n.ec2InfoGradeHelp()));

    m_failure = new TermNote({}, TermNoteKind::error);
    m_failure->setObjectName(QStringLiteral("ec2SaveFailed"));
    // The slot around the note is what gets hidden and shown. save() reaches it as the note's
    // parent widget, so the note must stay a direct child of it.
    auto *failureSlot = noteSlot(m_failure, content());
    failureSlot->hide();
    column->addWidget(failureSlot);

    m_cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    m_cancel->setObjectName(QStringLiteral("ec2InfoCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    m_save =
        new TermButton(connecting ? l10n.ec2InfoSaveConnect() : l10n.ec2InfoSave(), {.primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("ec2InfoSave"));
    actionRow()->layout()->addWidget(m_save);

    // Connected only now because refresh() uses m_grade and m_save, which have no value until they
    // are created above. The setText() calls on the draft's user and port would otherwise run it
    // too early.
    connect(m_user, &TermTextInput::textChanged, this, [this] { refresh(); });
    connect(m_port, &TermTextInput::textChanged, this, [this] { refresh(); });
    m_user->lineEdit()->setFocus(Qt::OtherFocusReason);
    refresh();
}

void Ec2Info::refresh()
{
    const QString port = m_port->text();
    // An empty port is not marked as an error, since the user may still be typing, but it does
    // keep `ready` false. "70000" does both: it shows the error and blocks saving.
    m_port->setError(!port.trimmed().isEmpty() && !ec2PortValue(port));
    for (Ec2Preset *chip : m_presets)
        chip->setSelected(chip->text() == m_user->text());
    // The picker exists only when the HostBook has keys; otherwise m_noKeys stands in its place
    // and this pointer stays null.
    if (m_keyPicker)
        m_keyPicker->setValue(m_keyId);
    m_grade->setValue(m_gradeValue);
    const bool ready = !m_saving && !m_user->text().trimmed().isEmpty() && ec2PortValue(port);
    m_save->setBusy(m_saving);
    // An empty function takes the action off the button, so a press cannot start a save while one
    // is running or while a field is invalid.
    m_save->setOnPressed(ready ? std::function<void()>([this] { save(); }) : std::function<void()>());
}

void Ec2Info::save()
{
    const QString user = m_user->text().trimmed();
    const std::optional<int> port = ec2PortValue(m_port->text());
    Ec2Book *book = m_services.find<Ec2Book>();
    // Checks again what refresh() checked, so the method holds up without relying on the button's
    // state. The user name is trimmed here, and " ubuntu " is saved as "ubuntu".
    if (m_saving || user.isEmpty() || !port || !book)
        return;
    // Set before refresh(), which reads it to show the button as busy and to remove its action.
    // Both continuations below clear it again.
    m_saving = true;
    m_failure->parentWidget()->hide();
    refresh();
    auto saving = book->saveHost(m_row.account, m_row.instance, m_gradeValue, m_keyId, *port, user);
    runFor(
        this, std::move(saving),
        [this](const Host &host) {
            m_saving = false;
            // Closed meanwhile (dismissed): the host is saved, nobody waits for it.
            if (DialogRoute *route = DialogRoute::of(this); route && !route->isClosed())
                route->close(QVariant::fromValue(host));
        },
        [this](std::exception_ptr failure) {
            qCWarning(lcEc2Dialogs).noquote() << "EC2 호스트 저장 실패:" << describeException(failure);
            m_saving = false;
            m_failure->setText(storeFailureText(m_l10n, failure));
            m_failure->parentWidget()->show();
            // With m_saving cleared, this gives the button its action back, and the typed values
            // are still in the fields for another try.
            refresh();
        });
}

QCoro::Task<std::optional<Host>> showEc2Info(QWidget *context, const Services &services, Ec2Row row, bool connecting)
{
    auto *dialog = new Ec2Info(services, AppLocalizations::of(context), std::move(row), connecting);
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // Cancel pops the route without a value, so the result does not convert to a Host and the
    // caller gets nullopt.
    if (!result.canConvert<Host>())
        co_return std::nullopt;
    co_return result.value<Host>();
}

QCoro::Task<std::optional<QString>> pickSecurityGroup(QWidget *context, QString name, QMap<QString, QString> groups)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto *dialog = new TermDialog(l10n.ec2PickGroupTitle(), {.content = new QWidget, .maxWidth = 460});
    dialog->setObjectName(QStringLiteral("pickGroupDialog"));
    QVBoxLayout *column = formColumn(dialog->content());
    column->addWidget(dialogBody(l10n.ec2PickGroupHelp(name), dialog->content()));
    column->addSpacing(12);
    // QMap iterates in key order, so the rows are sorted by group id and not by the names they
    // show.
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        column->addWidget(new SecurityGroupRow(it.key(), it.value(), dialog->content()));
        column->addSpacing(6);
    }
    auto *cancel =
        new TermButton(l10n.cancel(), {.onPressed = [dialog] { DialogRoute::pop(dialog); }}, dialog->actionRow());
    cancel->setObjectName(QStringLiteral("pickGroupCancel"));
    dialog->actionRow()->layout()->addWidget(cancel);
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // The type is checked before the conversion because toString() on an empty result gives an
    // empty string, which a caller could not tell from a chosen id.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    const QString id = result.toString();
    co_return id;
}

} // namespace vt
