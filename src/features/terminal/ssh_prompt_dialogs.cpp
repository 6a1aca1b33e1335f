/*
 * Puts the questions of an SSH connection to the person as dialogs and hands the answers back to
 * coroutines. A prompt method of `DialogSshPrompts` looks up the root view, has a build function
 * make the dialog over the host's data, shows it and awaits a `QVariant`. The buttons and fields
 * inside the dialog produce that value through `DialogRoute::pop`, so the type popped by a build
 * function and the type read by its prompt method must stay in step. With no root view nothing is
 * shown, and the yes/no prompts answer no while the others give none or simply return.
 */
#include "features/terminal/ssh_prompt_dialogs.h"

#include "app/shell/root_navigator.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/fonts.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace vt {

namespace {

// A selectable line of the fingerprint box; its colour follows the theme.
class FingerprintLine : public QLabel
{
public:
    // `strike` draws the text crossed out, which marks a key as the stored one next to the key now
    // shown.
    FingerprintLine(const QString &text, bool strike)
        : QLabel(text)
    {
        QFont font(fonts::monoFamily());
        font.setFamilies(fonts::monoFamilies());
        font.setPixelSize(13);
        font.setStrikeOut(strike);
        setFont(font);
        // 13 * 1.5 is 19.5, which rounds to a height of 20 pixels.
        setFixedHeight(qRound(13 * 1.5));
        // A `QLabel` guesses the format by default, so text that looks like markup would be
        // rendered as such; plain text shows the characters exactly as they came.
        setTextFormat(Qt::PlainText);
        // Lets the fingerprint be marked and copied for comparison with one from another source.
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    // The theme is known only once the line sits in a themed window.
    void paintEvent(QPaintEvent *e) override
    {
        const QColor fg = Tokens::c(this).termFg();
        // Setting a palette asks for another paint, so it is done only when the colour differs;
        // without the test every paint would cause the next one. Comparing `WindowText` is enough
        // because both roles are set together.
        if (palette().color(QPalette::WindowText) != fg) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, fg);
            p.setColor(QPalette::Text, fg);
            setPalette(p);
        }
        QLabel::paintEvent(e);
    }
};

// The label, then the key type and the fingerprint, on the terminal's background.
class FingerprintBox : public QWidget
{
public:
    // The key type and the fingerprint get the same `strike`, so the two lines read as one key.
    FingerprintBox(const QString &label, const QString &keyType, const QString &fingerprint, bool strike)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(0);
        auto *head = new StyledText(label);
        head->size(12);
        // Kept because the label's colour depends on the theme and is set at paint time. The
        // layout hands the label to this widget, which owns it.
        m_head = head;
        column->addWidget(head);
        column->addSpacing(4);
        column->addWidget(new FingerprintLine(keyType, strike));
        column->addWidget(new FingerprintLine(fingerprint, strike));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Sem &sem = Tokens::c(this);
        m_head->color(sem.termDim());
        // The half-pixel inset keeps a one-pixel outline inside the widget: at a width of 100 the
        // box runs from 0.5 to 99.5.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, sem.termBg(), sem.line);
    }

private:
    StyledText *m_head;
};

// An 18-pixel warning triangle in the danger colour.
class DangerMark : public QWidget
{
public:
    // The painting uses absolute coordinates on an 18 by 18 grid, so the size must stay fixed or
    // the drawing must be scaled with it.
    DangerMark() { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor danger = Tokens::c(this).danger;
        // The corners leave room for the pen, which reaches 0.8 beyond the path: the base runs
        // from 1 - 0.8 = 0.2 to 17 + 0.8 = 17.8, just within the 18 pixels.
        QPainterPath triangle;
        triangle.moveTo(9, 1.5);
        triangle.lineTo(17, 16);
        triangle.lineTo(1, 16);
        triangle.closeSubpath();
        p.setPen(QPen(danger, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(triangle);
        p.drawLine(QPointF(9, 6.5), QPointF(9, 10.5));
        // Filled only from here on, so the triangle above stays an outline. The dot is also
        // stroked, giving a radius of 0.9 + 0.8 = 1.7; its top at 11.5 stays clear of the bar's
        // round cap, which ends at 11.3.
        p.setBrush(danger);
        p.drawEllipse(QPointF(9, 13.2), 0.9, 0.9);
    }
};

// Returned without a parent; the layout it is added to gives it one.
StyledText *whereLine(const Host &host)
{
    auto *where = new StyledText(sshWhere(host));
    where->setObjectName(QStringLiteral("sshWhere"));
    where->size(13).mono().role(&Sem::textSub);
    return where;
}

// Makes a button that closes its dialog with a fixed `answer`, which arrives as the awaited result
// in the prompt method. `name` is the object name the button can be found by, not text shown to
// the person.
TermButton *answerButton(const QString &label, const QString &name, const QVariant &answer, bool primary)
{
    TermButton::Options options;
    if (primary)
        options.kind = TermButtonKind::primary;
    auto *button = new TermButton(label, options);
    button->setObjectName(name);
    // The closure holds its own copy of `answer`, since the reference passed in is gone by the
    // time of a press.
    button->setOnPressed([button, answer] { DialogRoute::pop(button, answer); });
    return button;
}

// A yes/no dialog closed without an answer counts as no.
std::optional<bool> yesNo(const QVariant &result)
{
    // The optional returned here is never empty: an invalid result becomes false, a valid one its
    // own bool.
    return result.isValid() ? std::optional<bool>(result.toBool()) : std::optional<bool>(false);
}

} // namespace

// User `ops` on host `web` gives `ops@web` with port 22 and `ops@web:2222` with port 2222. The
// port is left out only when it is the SSH default.
QString sshWhere(const Host &host)
{
    QString where = host.username + u'@' + host.address;
    if (host.port != 22)
        where += u':' + QString::number(host.port);
    return where;
}

// Shows the key the server presented and asks whether to trust it. Both buttons pop a bool, which
// `trustHostKey` passes through `yesNo`.
TermDialog *buildTrustDialog(const Host &host, const HostKeyInfo &info, const AppLocalizations &l10n)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(whereLine(host));
    column->addSpacing(8);
    column->addWidget(new FingerprintBox(l10n.sshServerFingerprint(), info.keyType, info.fingerprint, false));

    TermDialog::Options options;
    options.leading = new GradeBadge(host.grade, true);
    options.content = content;
    options.body = l10n.sshTrustBody();
    options.actions = {answerButton(l10n.cancel(), QStringLiteral("trustCancel"), false, false),
                                    answerButton(l10n.sshTrustConfirm(), QStringLiteral("trustOk"), true, true)};
    options.maxWidth = 520;
    auto *dialog = new TermDialog(l10n.sshTrustTitle(host.name), options);
    dialog->setObjectName(QStringLiteral("sshTrust"));
    return dialog;
}

// Sets the stored key, crossed out, above the key the server shows now. Neither button accepts the
// new key: true only asks `hostKeyChanged` to open the known hosts page, false just closes.
TermDialog *buildChangedDialog(const Host &host, const KnownHost &known, const HostKeyInfo &info,
                               const AppLocalizations &l10n)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TermNote(l10n.sshChangedWarning(), TermNoteKind::error));
    column->addSpacing(10);
    auto *stored = new FingerprintBox(l10n.sshStoredFingerprint(), known.keyType, known.fingerprint, true);
    stored->setObjectName(QStringLiteral("storedFingerprint"));
    column->addWidget(stored);
    column->addSpacing(8);
    column->addWidget(new FingerprintBox(l10n.sshShownFingerprint(), info.keyType, info.fingerprint, false));

    TermDialog::Options options;
    options.leading = new DangerMark;
    options.content = content;
    options.body = l10n.sshChangedBody();
    options.actions = {answerButton(l10n.dialogClose(), QStringLiteral("changedClose"), false, false),
                                    answerButton(l10n.sshToKnownHosts(), QStringLiteral("changedToKnown"), true, true)};
    options.maxWidth = 560;
    auto *dialog = new TermDialog(l10n.changedTitle(host.name), options);
    dialog->setObjectName(QStringLiteral("sshChanged"));
    return dialog;
}

// Asks before a saved password goes to the place named by `sshWhere`. True means send it, false
// means the person wants to type it again.
TermDialog *buildMovedDialog(const Host &host, const AppLocalizations &l10n)
{
    TermDialog::Options options;
    options.leading = new GradeBadge(host.grade, true);
    options.body = l10n.movedBody(host.name, sshWhere(host));
    options.actions = {answerButton(l10n.sshMovedRetype(), QStringLiteral("movedRetype"), false, false),
                                    answerButton(l10n.sshMovedSend(), QStringLiteral("movedSend"), true, true)};
    options.maxWidth = 440;
    auto *dialog = new TermDialog(l10n.sshMovedTitle(), options);
    dialog->setObjectName(QStringLiteral("sshMoved"));
    return dialog;
}

// One dialog for both kinds of secret; `kind` picks the wording, and `keyName` is used only in the
// title for a passphrase. It pops a `SecretAnswer` when submitted and no value when cancelled.
TermDialog *buildSecretDialog(const Host &host, SecretKind kind, bool failedBefore,
                              const std::optional<QString> &keyName, const AppLocalizations &l10n)
{
    const bool password = kind == SecretKind::password;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(whereLine(host));
    if (failedBefore) {
        column->addSpacing(8);
        auto *note = new TermNote(password ? l10n.sshPasswordWrong() : l10n.sshPassphraseWrong(), TermNoteKind::error);
        note->setObjectName(QStringLiteral("secretFailed"));
        column->addWidget(note);
    }
    column->addSpacing(10);
    // The check line and `submit` run long after this function has returned, so the flag they
    // share lives on the heap, held by both closures. It starts false like the check line itself.
    auto remember = std::make_shared<bool>(false);
    TermTextInput::Options fieldOptions;
    fieldOptions.hint = password ? l10n.sshPasswordHint() : l10n.sshPassphraseHint();
    fieldOptions.obscure = true;
    fieldOptions.autofocus = true;
    auto *field = new TermTextInput(fieldOptions);
    field->setObjectName(QStringLiteral("secretField"));
    // The field is emptied before the dialog goes, so the typed secret does not linger in it.
    const auto submit = [field, remember] {
        // The text has to be taken before the field is cleared; `value` keeps its content
        // afterwards.
        const QString value = field->text();
        // An empty secret is not an answer: the dialog stays open and nothing is popped.
        if (value.isEmpty())
            return;
        field->lineEdit()->clear();
        DialogRoute::pop(field, QVariant::fromValue(SecretAnswer{value, *remember}));
    };
    // Return in the field and the connect button run the same `submit`, so the empty check and the
    // clearing hold for both.
    field->setOnSubmitted([submit](const QString &) { submit(); });
    column->addWidget(field);
    column->addSpacing(6);
    auto *check = new TermCheckLine(false, password ? l10n.sshRememberPassword() : l10n.sshRememberPassphrase(),
                                    [remember](bool on) { *remember = on; });
    check->setObjectName(QStringLiteral("secretRemember"));
    column->addWidget(check);

    auto *connect = new TermButton(l10n.sshConnect(), TermButton::Options{.kind = TermButtonKind::primary});
    connect->setObjectName(QStringLiteral("secretOk"));
    connect->setOnPressed(submit);

    TermDialog::Options options;
    options.leading = new GradeBadge(host.grade, true);
    options.content = content;
    auto *cancel = new TermButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("secretCancel"));
    // Pops without a value, which `askSecret` reads as no answer, distinct from any typed secret.
    cancel->setOnPressed([field] {
        field->lineEdit()->clear();
        DialogRoute::pop(field);
    });
    options.actions = {cancel, connect};
    options.maxWidth = 460;
    const QString title =
        password ? l10n.secretPasswordTitle(host.name) : l10n.secretPassphraseTitle(keyName.value_or(QString()));
    auto *dialog = new TermDialog(title, options);
    dialog->setObjectName(QStringLiteral("sshSecret"));
    return dialog;
}

// Builds one labelled field per question, in the order the server asked. Submitting pops a
// `QStringList` with one entry per question in that same order; cancelling pops no value.
TermDialog *buildQuestionsDialog(const Host &host, const SshQuestions &questions, const AppLocalizations &l10n)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(whereLine(host));
    // The server's words, as plain text: they may say anything.
    for (const QString &said : {questions.name, questions.instruction}) {
        // A name or instruction that is empty or only white space adds neither a line nor its
        // spacing.
        if (said.trimmed().isEmpty())
            continue;
        column->addSpacing(8);
        auto *text = new StyledText(said.trimmed());
        text->setObjectName(QStringLiteral("questionsSaid"));
        text->size(13).role(&Sem::textSub);
        column->addWidget(text);
    }
    QList<TermTextInput *> fields;
    for (const SshQuestion &question : questions.questions) {
        column->addSpacing(10);
        auto *label = new StyledText(question.prompt.trimmed());
        label->setObjectName(QStringLiteral("questionPrompt"));
        label->size(13).weight(500).maxLines(2);
        column->addWidget(label);
        column->addSpacing(4);
        TermTextInput::Options fieldOptions;
        // A question whose answer the server does not want echoed is typed hidden.
        fieldOptions.obscure = !question.echo;
        // The list is empty only while the first field is being made, so just that one takes the
        // focus; this relies on appending the field further down.
        fieldOptions.autofocus = fields.isEmpty();
        auto *field = new TermTextInput(fieldOptions);
        field->setObjectName(QStringLiteral("questionField"));
        column->addWidget(field);
        fields.append(field);
    }
    column->addSpacing(10);
    column->addWidget(new TermNote(l10n.sshQuestionsBody(), TermNoteKind::info));

    // The fields are emptied before the dialog goes, so the answers do not linger in them.
    const auto clearAll = [fields] {
        for (TermTextInput *field : fields)
            field->lineEdit()->clear();
    };
    auto *connect = new TermButton(l10n.sshConnect(), TermButton::Options{.kind = TermButtonKind::primary});
    connect->setObjectName(QStringLiteral("questionsOk"));
    // Pops through `connect` rather than a field because the server may send no questions at all.
    // The result is then an empty list, which still counts as an answer.
    const auto submit = [connect, fields, clearAll] {
        // Read before `clearAll`, or the answers would all be empty. Unlike the secret dialog,
        // blank answers are passed on, so the list keeps its length and its positions.
        QStringList answers;
        for (TermTextInput *field : fields)
            answers.append(field->text());
        clearAll();
        DialogRoute::pop(connect, QVariant::fromValue(answers));
    };
    connect->setOnPressed(submit);
    // Return moves to the next question, and on the last one answers them all.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // With two fields, the first gets `fields[1]` as `next`; for the second, i + 1 is 2, which
        // is not below the size, so `next` is null and Return submits.
        TermTextInput *next = i + 1 < fields.size() ? fields[i + 1] : nullptr;
        fields[i]->setOnSubmitted([next, submit](const QString &) {
            if (next)
                next->lineEdit()->setFocus();
            else
                submit();
        });
    }
    auto *cancel = new TermButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("questionsCancel"));
    cancel->setOnPressed([cancel, clearAll] {
        clearAll();
        DialogRoute::pop(cancel);
    });

    TermDialog::Options options;
    options.leading = new GradeBadge(host.grade, true);
    options.content = content;
    options.actions = {cancel, connect};
    options.maxWidth = 460;
    auto *dialog = new TermDialog(l10n.sshQuestionsTitle(host.name), options);
    dialog->setObjectName(QStringLiteral("sshQuestions"));
    return dialog;
}

// Null when there is no current navigator; the prompt methods test for it before building a
// dialog.
QWidget *DialogSshPrompts::view() const
{
    RootNavigator *root = navigator.current();
    return root ? root->view() : nullptr;
}

// The arguments are taken by value so that the coroutine keeps its own copies while it is
// suspended on the dialog.
QCoro::Task<std::optional<bool>> DialogSshPrompts::trustHostKey(Host host, HostKeyInfo info)
{
    QWidget *over = view();
    // With nowhere to show the question the key is refused, the same answer as closing the dialog.
    if (!over)
        co_return false;
    TermDialog *dialog = buildTrustDialog(host, info, AppLocalizations::of(over));
    QCoro::Task<QVariant> shown = showTermDialog(over, dialog, false);
    const QVariant result = co_await shown;
    co_return yesNo(result);
}

QCoro::Task<> DialogSshPrompts::hostKeyChanged(Host host, KnownHost known, HostKeyInfo info)
{
    QWidget *over = view();
    if (!over)
        co_return;
    TermDialog *dialog = buildChangedDialog(host, known, info, AppLocalizations::of(over));
    QCoro::Task<QVariant> shown = showTermDialog(over, dialog, false);
    const QVariant result = co_await shown;
    // An invalid result converts to false, so closing the dialog without a button leaves the
    // person where they were.
    if (result.toBool()) {
        // The navigator is looked up again because the wait may have been long, and the one that
        // showed the dialog may no longer be current.
        if (RootNavigator *root = navigator.current())
            root->go(QUrl(QStringLiteral("/hosts?tab=known")));
    }
}

QCoro::Task<std::optional<bool>> DialogSshPrompts::confirmMovedPassword(Host host)
{
    QWidget *over = view();
    // Without a view the answer is no, so the password is not confirmed for sending unless someone
    // was actually asked.
    if (!over)
        co_return false;
    TermDialog *dialog = buildMovedDialog(host, AppLocalizations::of(over));
    QCoro::Task<QVariant> shown = showTermDialog(over, dialog, false);
    const QVariant result = co_await shown;
    co_return yesNo(result);
}

QCoro::Task<std::optional<SecretAnswer>> DialogSshPrompts::askSecret(Host host, SecretKind kind, bool failedBefore,
                                                                     std::optional<QString> keyName)
{
    QWidget *over = view();
    if (!over)
        co_return std::nullopt;
    TermDialog *dialog = buildSecretDialog(host, kind, failedBefore, keyName, AppLocalizations::of(over));
    QCoro::Task<QVariant> shown = showTermDialog(over, dialog, false);
    const QVariant result = co_await shown;
    // Tells a submitted secret from a cancelled dialog: an invalid result cannot be converted, and
    // gives none instead of an empty `SecretAnswer`.
    if (!result.canConvert<SecretAnswer>())
        co_return std::nullopt;
    co_return result.value<SecretAnswer>();
}

} // namespace vt

namespace vt {

QCoro::Task<std::optional<QStringList>> DialogSshPrompts::answerQuestions(Host host, SshQuestions questions)
{
    QWidget *over = view();
    if (!over)
        co_return std::nullopt;
    TermDialog *dialog = buildQuestionsDialog(host, questions, AppLocalizations::of(over));
    QCoro::Task<QVariant> shown = showTermDialog(over, dialog, false);
    const QVariant result = co_await shown;
    // The exact type is tested because `toStringList` turns an invalid value into an empty list,
    // which would make a cancelled dialog look like an answer to zero questions.
    if (result.typeId() != QMetaType::QStringList)
        co_return std::nullopt;
    co_return result.toStringList();
}

} // namespace vt
