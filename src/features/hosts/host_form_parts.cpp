#include "features/hosts/host_form_parts.h"

#include "app/hosts/host_book.h"
#include "app/sync/item_sync.h"
#include "data/local/atomic_file.h"
#include "features/auth/failure_text.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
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

} // namespace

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
    form->installEventFilter(this);
}

void FormScroll::placeForm()
{
    QWidget *form = widget();
    if (!form)
        return;
    const int w = testAttribute(Qt::WA_Resized) ? viewport()->width() : m_formWidth;
    const int h = form->hasHeightForWidth() ? form->heightForWidth(w) : form->sizeHint().height();
    if (form->size() != QSize(w, h))
        form->resize(w, h);
    updateGeometry();
}

bool FormScroll::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == widget() && e->type() == QEvent::LayoutRequest)
        placeForm();
    return QScrollArea::eventFilter(watched, e);
}

QSize FormScroll::sizeHint() const
{
    QWidget *form = widget();
    if (!form)
        return {0, 0};
    const int w = testAttribute(Qt::WA_Resized) ? viewport()->width() : m_formWidth;
    const int h = form->hasHeightForWidth() ? form->heightForWidth(w) : form->sizeHint().height();
    return {w, h};
}

QSize FormScroll::minimumSizeHint() const
{
    return {0, std::min(sizeHint().height(), 120)};
}

void FormScroll::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    placeForm();
}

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
    column->setContentsMargins(0, 12, 0, 0);
    note->setParent(slot);
    column->addWidget(note);
    return slot;
}

StyledText *headCell(const QString &text, QWidget *parent)
{
    auto *cell = new StyledText(text, parent);
    cell->size(12).weight(500).role(&Sem::muted).maxLines(1);
    return cell;
}

StyledText *hintLine(const QString &text, QWidget *parent)
{
    auto *line = new StyledText(text, parent);
    line->size(12).role(&Sem::muted).lineHeight(1.5).wrap();
    return line;
}

QWidget *formRow(const QString &label, QWidget *field, QWidget *parent, const QString &hint)
{
    auto *row = new QWidget(parent);
    QVBoxLayout *column = formColumn(row);
    column->addWidget(new TermLabel(label, row));
    field->setParent(row);
    column->addWidget(field);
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
    setKeep(false);
}

void PasswordField::setKeep(bool keep)
{
    m_keep = keep;
    m_stored->setVisible(keep);
    m_input->setVisible(!keep);
}

QString PasswordField::text() const
{
    return m_input->text();
}

void PasswordField::wipe()
{
    m_input->setText(QString());
}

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
    m_picker->setValue(keyId);
}

QCoro::Task<> startedTask(std::function<QCoro::Task<>()> start)
{
    QCoro::Task<> task = start();
    co_await task;
}

QString storeFailureText(const AppLocalizations &l10n, std::exception_ptr failure)
{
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
