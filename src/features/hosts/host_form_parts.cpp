/*
 * Builds the widgets that the forms and tables of the hosts area are put together from, and runs
 * the saves behind them. Most helpers are small factories that return a child of the parent they
 * are given, with formColumn supplying the bare column that rows, slots and fields start from.
 * FormScroll keeps its form sized to the viewport as either of them changes. PasswordField and
 * KeyPicker each hold two alternative widgets and switch between them, through setKeep and
 * refresh. A confirmed change goes from confirmThen through startedTask, and storeFailureText
 * words a failure for the user.
 */
#include "features/hosts/host_form_parts.h"

#include "app/hosts/host_book.h"
#include "app/sync/item_sync.h"
#include "data/local/atomic_file.h"
#include "domain/async/detached.h"
#include "features/auth/failure_text.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vt {

namespace {

// The box that stands for a stored password: bullets on the sunken colour.
class StoredBox : public QWidget
{
public:
    StoredBox(const QString &bullets, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("passwordStored"));
        setFixedHeight(TermTextInput::boxHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        auto *text = new StyledText(bullets, this);
        text->size(14).role(&Sem::muted);
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        paintRoundedBox(p, QRectF(rect()), 8, sem.sunken, sem.line, 1);
    }
};

// The trash icon in the danger colour: the row's delete button.
class DeleteIconButton : public KestrowIconButton
{
public:
    // The base gets an empty icon, because paintEvent draws the trash icon itself in a colour that
    // follows the current theme.
    DeleteIconButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent)
        : KestrowIconButton(QIcon(), tooltip, std::move(onTap), false, 28, 16, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The base paints first, so the trash icon lands on top of whatever background it draws.
        KestrowIconButton::paintEvent(e);
        QPainter p(this);
        const qreal s = 16;
        // Centres the icon at any button size: a button 28 wide puts its left edge at (28 - 16) /
        // 2 = 6.
        paintShellIcon(p, ShellIcon::trash, QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                       Tokens::c(this).danger);
    }
};

// A row that asks for far more width than a table has, so a layout honouring preferred widths
// gives it all there is. A quarter of the maximum leaves room for a layout to add margins or a few
// neighbours without passing Qt's limit.
class WideRow : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {QWIDGETSIZE_MAX / 4, QWidget::sizeHint().height()}; }

protected:
    // Polish arrives once, before the row is first shown, so the cells must be in the layout by
    // then. A cell added later keeps its own width policy and could push its column out of line.
    bool event(QEvent *e) override
    {
        // Stretched cells share the width by their stretch alone, so the head and every row line up
        // whatever their texts.
        if (e->type() == QEvent::Polish) {
            // Only cells with a stretch above 0 are changed; fixed cells keep their own width, and
            // spacers, which have no widget, are passed over. The vertical policy is kept, so the
            // row's height still follows its texts.
            if (auto *line = qobject_cast<QBoxLayout *>(layout()))
                for (int i = 0; i < line->count(); ++i)
                    if (QWidget *cell = line->itemAt(i)->widget(); cell && line->stretch(i) > 0)
                        cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
        }
        return QWidget::event(e);
    }
};

} // namespace

QWidget *dangerIconButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent)
{
    return new DeleteIconButton(tooltip, std::move(onTap), parent);
}

FormScroll::FormScroll(QWidget *form, int formWidth, QWidget *parent)
    : QScrollArea(parent)
    , m_formWidth(formWidth)
{
    setObjectName(QStringLiteral("formScroll"));
    setFrameShape(QFrame::NoFrame);
    // The form is sized here, to its height at the viewport's width: the scroll area's own
    // resizing reads the layout's minimum, which counts wrapped texts at their narrowest.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(form);
    // setWidget turns the form's background on; the dialog's card shows through instead.
    form->setAutoFillBackground(false);
    // A change inside the form, such as a hint that appears, reaches it as a LayoutRequest;
    // eventFilter answers by measuring the form again.
    form->installEventFilter(this);
}

// Gives the form its width first and derives the height from it, since wrapped texts grow taller
// as the width shrinks. Until the scroll area has been given a size its viewport width means
// nothing, so m_formWidth stands in for it.
void FormScroll::placeForm()
{
    QWidget *form = widget();
    if (!form)
        return;
    const int w = testAttribute(Qt::WA_Resized) ? viewport()->width() : m_formWidth;
    int h = form->hasHeightForWidth() ? form->heightForWidth(w) : form->sizeHint().height();
    // At least the viewport's height, so a page's empty state can centre itself in it.
    if (testAttribute(Qt::WA_Resized))
        h = std::max(h, viewport()->height());
    // A form of 420 in a viewport of 600 is made 600 high. If it then grows to 500 its size stays
    // the same, but sizeHint has changed, so updateGeometry runs even when no resize was needed.
    if (form->size() != QSize(w, h))
        form->resize(w, h);
    updateGeometry();
}

// The event is only watched, not consumed: it goes on to the base class and then to the form,
// whose own layout depends on it.
bool FormScroll::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == widget() && e->type() == QEvent::LayoutRequest)
        placeForm();
    return QScrollArea::eventFilter(watched, e);
}

// Measures like placeForm but leaves out the viewport's height as a lower bound. With it, a dialog
// that had once been tall would go on asking for that height after its form shrank.
QSize FormScroll::sizeHint() const
{
    QWidget *form = widget();
    if (!form)
        return {0, 0};
    const int w = testAttribute(Qt::WA_Resized) ? viewport()->width() : m_formWidth;
    const int h = form->hasHeightForWidth() ? form->heightForWidth(w) : form->sizeHint().height();
    return {w, h};
}

// Lets the dialog squeeze the body to 120 before anything else has to give; a form of 80 asks for
// only its 80.
QSize FormScroll::minimumSizeHint() const
{
    return {0, std::min(sizeHint().height(), 120)};
}

// Also runs when the vertical scroll bar comes or goes, because that changes the viewport's width
// and so the wrapping of the form.
void FormScroll::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    placeForm();
}

// The layout is installed on `widget`, which must not have a layout yet.
QVBoxLayout *formColumn(QWidget *widget)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget *noteSlot(QWidget *note, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    QVBoxLayout *column = formColumn(slot);
    // Replaces the zero margins from formColumn. The space belongs to the slot rather than to the
    // note, so it disappears along with it.
    column->setContentsMargins(0, 12, 0, 0);
    note->setParent(slot);
    column->addWidget(note);
    return slot;
}

QWidget *tableRow(QWidget *parent)
{
    return new WideRow(parent);
}

QHBoxLayout *tableLine(QWidget *row, int spacing)
{
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

StyledText *headCell(const QString &text, QWidget *parent)
{
    auto *cell = new StyledText(text, parent);
    cell->size(12).weight(500).role(&Sem::muted).maxLines(1);
    return cell;
}

StyledText *dialogBody(const QString &text, QWidget *parent)
{
    auto *body = new StyledText(text, parent);
    body->setObjectName(QStringLiteral("dialogBody"));
    body->size(13).lineHeight(1.6).role(&Sem::textSub).wrap();
    return body;
}

StyledText *hintLine(const QString &text, QWidget *parent)
{
    auto *line = new StyledText(text, parent);
    line->size(12).role(&Sem::muted).lineHeight(1.5).wrap();
    return line;
}

// The box starts without a parent, so the caller has to hand it to one, as formRow does with its
// field. The trailing stretch takes the spare width, which leaves `field` at its preferred size.
QWidget *leftAligned(QWidget *field)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(field);
    line->addStretch(1);
    return box;
}

// The control is created without a parent; adding it to a layout, for instance through
// leftAligned, gives it an owner.
TermSegmented<ServerGrade> *gradeSegments(const AppLocalizations &l10n, ServerGrade value,
                                          std::function<void(const ServerGrade &)> onChanged)
{
    return new TermSegmented<ServerGrade>(value,
                                          {{ServerGrade::production, l10n.gradeProduction()},
                                           {ServerGrade::staging, l10n.gradeStaging()},
                                           {ServerGrade::development, l10n.gradeDevelopment()}},
                                          std::move(onChanged));
}

QWidget *formRow(const QString &label, QWidget *field, QWidget *parent, const QString &hint)
{
    auto *row = new QWidget(parent);
    QVBoxLayout *column = formColumn(row);
    column->addWidget(new TermLabel(label, row));
    field->setParent(row);
    column->addWidget(field);
    // Without a hint neither the line nor its gap of 6 is created, so a search for "formRowHint"
    // finds nothing in such a row.
    if (!hint.isEmpty()) {
        column->addSpacing(6);
        auto *line = hintLine(hint, row);
        line->setObjectName(QStringLiteral("formRowHint"));
        column->addWidget(line);
    }
    return row;
}

PasswordField::PasswordField(const AppLocalizations &l10n, std::function<void()> onChange, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = formColumn(this);
    m_stored = new QWidget(this);
    auto *row = new QHBoxLayout(m_stored);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new StoredBox(l10n.hostPasswordStored(), m_stored), 1);
    m_change = new TermButton(l10n.hostPasswordChange(),
                              {.onPressed =
                                   [this, onChange] {
                                       // The input has to be visible before it can take the focus.
                                       // The callback comes last, so keeps() already answers false
                                       // when it runs.
                                       setKeep(false);
                                       m_input->setFocus(Qt::OtherFocusReason);
                                       if (onChange)
                                           onChange();
                                   }},
                              m_stored);
    m_change->setObjectName(QStringLiteral("passwordChange"));
    row->addWidget(m_change);
    column->addWidget(m_stored);
    m_input = new TermTextInput({.hint = l10n.hostPasswordHint(), .obscure = true}, this);
    m_input->setObjectName(QStringLiteral("passwordInput"));
    column->addWidget(m_input);
    // Both halves must exist by now, since setKeep shows one and hides the other.
    setKeep(false);
}

// Only switches which half is shown. Typed text survives a change in either direction until wipe
// clears it.
void PasswordField::setKeep(bool keep)
{
    m_keep = keep;
    m_stored->setVisible(keep);
    m_input->setVisible(!keep);
}

// Returns what the input holds even while it is hidden, so check keeps() before using the text as
// a new password.
QString PasswordField::text() const
{
    return m_input->text();
}

void PasswordField::wipe()
{
    m_input->setText(QString());
}

// The book and the texts are kept by reference and must outlive the picker. No options are set
// here and both children are still undecided, so refresh has to run before the picker is of use.
KeyPicker::KeyPicker(const HostBook &book, const AppLocalizations &l10n,
                     std::function<void(const std::optional<QString> &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_book(book)
    , m_l10n(l10n)
{
    QVBoxLayout *column = formColumn(this);
    m_picker = new TermFieldPicker<std::optional<QString>>(
        std::nullopt, {}, std::move(onChanged),
        [this](const std::optional<QString> &id) {
            // The key is looked up whenever the label is needed. A key named "deploy" of type
            // "ed25519" reads "deploy · ED25519"; a missing id, or one the book no longer has,
            // gives the prompt to pick a key.
            const std::optional<SshKey> key = id ? m_book.key(id) : std::nullopt;
            return key ? key->name + QStringLiteral(" · ") + key->type.toUpper() : m_l10n.hostPickKey();
        },
        this);
    m_picker->setObjectName(QStringLiteral("keyPicker"));
    column->addWidget(m_picker);
    m_noKeys = new StyledText(l10n.hostNoKeys(), this);
    m_noKeys->setObjectName(QStringLiteral("noKeysLine"));
    m_noKeys->size(13).wrap();
    column->addWidget(m_noKeys);
}

// Call it again after the book's keys change, as the options are a snapshot. Two keys a and b give
// the options none, a, b.
void KeyPicker::refresh(const std::optional<QString> &keyId, bool error)
{
    const QList<SshKey> keys = m_book.keys();
    m_noKeys->setVisible(keys.isEmpty());
    m_noKeys->role(error ? &Sem::danger : &Sem::muted);
    m_picker->setVisible(!keys.isEmpty());
    QList<std::optional<QString>> options{std::nullopt};
    for (const SshKey &k : keys)
        options << std::optional<QString>(k.id);
    m_picker->setOptions(options);
    // The id is passed on unchecked: one that is not among the options stays the value, and the
    // label function shows it as no key.
    m_picker->setValue(keyId);
}

// The call to start happens inside the coroutine body, which is what turns an exception thrown
// there into a failed task. Taking start by value keeps its captures alive in the coroutine's
// frame until the awaited task ends.
QCoro::Task<> startedTask(std::function<QCoro::Task<>()> start)
{
    QCoro::Task<> task = start();
    co_await task;
}

void confirmThen(QWidget *context, Confirmation confirmation, std::function<QCoro::Task<>()> act,
                 const QLoggingCategory &category, QString prefix)
{
    // Two steps, each tied to context: the outer run waits for the answer, the inner one for the
    // change itself. The category is held by reference through both, so it must be an object that
    // lives on, such as a static logging category.
    runFor(
        context, confirm(context, std::move(confirmation)),
        [context, act = std::move(act), &category, prefix](bool yes) {
            if (yes)
                runFor(context, startedTask(act), category, prefix);
        },
        category);
}

QString storeFailureText(const AppLocalizations &l10n, std::exception_ptr failure)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. A null pointer throws
    // nothing and, like a type not named below, falls through to failureText.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const StateError &refused) {
        return refused.message();
    } catch (const FileWriteError &write) {
        return QString::fromStdString(write.what());
    } catch (...) {
    }
    return failureText(l10n, failure);
}

} // namespace vt
