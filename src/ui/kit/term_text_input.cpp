/*
 * Builds a single-line field from a line edit inside a painted box, with a caret of its own.
 * FieldStyle gives the toolkit's caret no width, and CaretLineEdit paints and blinks a
 * replacement. TermTextInput forwards the editor's text and return key, and redoes its look on
 * show, palette, focus and error changes through applyLook(). The two free functions,
 * styleFieldEditor() and keepFocusRing(), hold the editor styling and the ring's lifetime, and
 * TermTextArea uses them as well.
 */
#include "ui/kit/term_text_input.h"

#include "ui/kit/halo.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/theme/painting.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>
#include <QTimer>

namespace vt {

namespace {

// Hidden characters as "•"; the toolkit's caret is replaced by the field's own.
class FieldStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        // No delay means a typed character is masked at once instead of showing briefly.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A line edit whose caret is 2 wide in `accent` (the toolkit draws it in the text colour).
class CaretLineEdit : public QLineEdit
{
public:
    explicit CaretLineEdit(QWidget *parent)
        : QLineEdit(parent)
    {
        // The flash time covers a full on and off cycle, so each phase gets half: 1000 gives 500.
        // A shorter one is held at 250, so 300 gives 250 and not 150.
        m_blink.setInterval(std::max(250, QGuiApplication::styleHints()->cursorFlashTime() / 2));
        connect(&m_blink, &QTimer::timeout, this, [this] {
            m_caretOn = !m_caretOn;
            updateCaret();
        });
        connect(this, &QLineEdit::cursorPositionChanged, this, &CaretLineEdit::restartBlink);
        // Deleting the character after the caret changes the text but not the cursor position, so
        // both signals are needed.
        connect(this, &QLineEdit::textChanged, this, &CaretLineEdit::restartBlink);
        connect(this, &QLineEdit::selectionChanged, this, &CaretLineEdit::restartBlink);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QLineEdit::paintEvent(e);
        // The base class has already drawn the text, so the caret goes on top. It is left out
        // while text is selected or the field is read-only.
        if (!hasFocus() || !m_caretOn || hasSelectedText() || isReadOnly())
            return;
        QPainter p(this);
        const QRect r = cursorRect();
        // Adding 0.5 moves to the middle of the centre pixel column, and taking off 1 centres a
        // strip 2 wide on it: a centre of 10 gives 9.5 to 11.5.
        p.fillRect(QRectF(r.center().x() + 0.5 - 1, r.top(), 2, r.height()), Tokens::c(this).accent);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QLineEdit::focusInEvent(e);
        restartBlink();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        // Without focus nothing restarts the timer, and the repaint removes a caret that was
        // showing.
        QLineEdit::focusOutEvent(e);
        m_blink.stop();
        update();
    }

private:
    // Starting a running timer begins its interval anew, so the caret stays visible while typing.
    // The whole field is repainted, since the caret may have left its old place.
    void restartBlink()
    {
        m_caretOn = true;
        if (hasFocus())
            m_blink.start();
        update();
    }
    void updateCaret() { update(cursorRect().adjusted(-2, 0, 2, 0)); }

    QTimer m_blink;
    bool m_caretOn = true;
};

// These are hints to input methods such as on-screen keyboards. No validator is set, so they do
// not restrict what a hardware keyboard can enter.
Qt::InputMethodHints hintsFor(TermKeyboardType type)
{
    switch (type) {
    case TermKeyboardType::number:
        return Qt::ImhFormattedNumbersOnly;
    case TermKeyboardType::email:
        return Qt::ImhEmailCharactersOnly;
    case TermKeyboardType::url:
        return Qt::ImhUrlCharactersOnly;
    case TermKeyboardType::text:
        break;
    }
    return Qt::ImhNone;
}

} // namespace

TermTextInput::TermTextInput(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(boxHeight);
    auto *edit = new CaretLineEdit(this);
    m_edit = edit;
    auto *style = new FieldStyle;
    // QWidget::setStyle() does not take ownership, so parenting the style to the editor is what
    // frees it.
    style->setParent(edit);
    edit->setStyle(style);
    edit->setObjectName(QStringLiteral("termTextInputField"));
    edit->setFrame(false);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setPlaceholderText(m_options.hint);
    if (m_options.obscure)
        edit->setEchoMode(QLineEdit::Password);
    // Password mode sets input hints of its own on the line edit, so the keyboard hints are added
    // to them instead of replacing them.
    edit->setInputMethodHints(edit->inputMethodHints() | hintsFor(m_options.keyboardType));
    if (m_options.maxLength)
        edit->setMaxLength(std::max(0, *m_options.maxLength));
    setFocusProxy(edit);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 1, 12, 1);
    row->addWidget(edit);

    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, &TermTextInput::textChanged);
    // The callback is looked up on each press, so setOnSubmitted() needs no reconnecting, and an
    // empty one is skipped.
    connect(edit, &QLineEdit::returnPressed, this, [this] {
        if (m_options.onSubmitted)
            m_options.onSubmitted(m_edit->text());
    });
}

TermTextInput::~TermTextInput()
{
    // The ring lives in an ancestor, not below the field.
    delete m_ring;
}

QString TermTextInput::text() const
{
    return m_edit->text();
}

void TermTextInput::setText(const QString &text)
{
    m_edit->setText(text);
}

// The flag is stored before the look is applied, so an error set while no theme is reachable still
// appears once the field is shown.
void TermTextInput::setError(bool error)
{
    m_options.error = error;
    applyLook();
}

void TermTextInput::setHint(const QString &hint)
{
    m_options.hint = hint;
    m_edit->setPlaceholderText(hint);
}

void TermTextInput::setOnSubmitted(std::function<void(const QString &)> onSubmitted)
{
    m_options.onSubmitted = std::move(onSubmitted);
}

bool TermTextInput::hasFieldFocus() const
{
    return m_edit->hasFocus();
}

void TermTextInput::applyLook()
{
    const Sem *sem = nullptr;
    try {
        sem = &Tokens::c(this);
    } catch (const std::logic_error &) {
        return; // not themed yet: applied again when shown
    }
    styleFieldEditor(m_edit, *sem, kestrowTextIn(sem->text, 14).font());
    QColor color = sem->focusRing;
    // An error only recolours the ring, with danger at a quarter opacity; the ring still needs
    // focus to exist.
    if (m_options.error) {
        color = sem->danger;
        color.setAlphaF(0.25f);
    }
    keepFocusRing(m_ring, this, hasFieldFocus(), color);
    update();
}

// Sets the same colours for all three palette groups, so the text looks alike when the window is
// inactive or the field disabled. The transparent base lets the box painted by the parent show
// through. The palette is set on the editor, so the resulting change event does not come back to
// the parent's changeEvent() and loop.
void styleFieldEditor(QWidget *editor, const Sem &sem, const QFont &font)
{
    QPalette pal = editor->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, sem.text);
        pal.setColor(group, QPalette::PlaceholderText, sem.faint);
        pal.setColor(group, QPalette::Base, Qt::transparent);
    }
    editor->setPalette(pal);
    editor->setFont(font);
}

void keepFocusRing(QPointer<Halo> &ring, QWidget *box, bool on, const QColor &color)
{
    if (!on) {
        // Deleting the ring makes the QPointer null by itself, so the next call with focus builds
        // a new one. While it exists, repeated calls only update its colour.
        delete ring;
        return;
    }
    if (!ring)
        ring = new Halo(box, TermTextInput::ringWidth, 8);
    ring->setColor(color);
}

void TermTextInput::showEvent(QShowEvent *e)
{
    applyLook();
    QWidget::showEvent(e);
    if (m_options.autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

void TermTextInput::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(e);
}

bool TermTextInput::eventFilter(QObject *watched, QEvent *e)
{
    // Qt moves the focus before it sends these events, so hasFieldFocus() already gives the new
    // state. The event is only watched, and the editor still handles it.
    if (watched == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        applyLook();
    return QWidget::eventFilter(watched, e);
}

void TermTextInput::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QColor border = sem.lineStrong;
    // An error outranks focus, so a focused field with an error keeps the danger border.
    if (m_options.error)
        border = sem.danger;
    else if (hasFieldFocus())
        border = sem.accent;
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 8, sem.surface, border, 1);
}

} // namespace vt
