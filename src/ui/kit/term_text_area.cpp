/*
 * Wraps a plain-text editor in a painted box whose height follows the number of laid-out lines.
 * Text and layout changes in the editor call updateGeometry(), which makes the parent layout ask
 * sizeHint() again. Showing, palette changes and focus changes all go through applyLook(), which
 * restyles the editor, adds or removes the focus ring and repaints the box.
 */
#include "ui/kit/term_text_area.h"

#include "ui/kit/halo.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace vt {

namespace {

constexpr int kPadY = 9;

} // namespace

TermTextArea::TermTextArea(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_edit(new QPlainTextEdit(this))
{
    // sizeHint() passes these to std::clamp, which needs the lower limit not to exceed the upper.
    // Limits of 0 and -3 become 1 and 1.
    m_options.minLines = std::max(1, m_options.minLines);
    m_options.maxLines = std::max(m_options.minLines, m_options.maxLines);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setObjectName(QStringLiteral("termTextAreaField"));
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setPlaceholderText(m_options.hint);
    m_edit->setTabChangesFocus(true);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // heightFor() counts only lines and the box's padding, so a margin inside the document would
    // leave the last line short of room.
    m_edit->document()->setDocumentMargin(0);
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, kPadY, 6, kPadY);
    row->addWidget(m_edit);
    // Focus events go to the editor, not to this widget, so the box has to watch them from
    // outside.
    m_edit->installEventFilter(this);
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        updateGeometry();
        Q_EMIT textChanged();
    });
    // A change of width can rewrap the text without changing it, so textChanged alone would miss
    // the new height.
    connect(m_edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

// m_ring is not left to Qt's deletion of child widgets. As a QPointer it is null if the ring is
// already gone, and deleting null does nothing.
TermTextArea::~TermTextArea()
{
    delete m_ring;
}

QString TermTextArea::text() const
{
    return m_edit->toPlainText();
}

void TermTextArea::setText(const QString &text)
{
    m_edit->setPlainText(text);
}

void TermTextArea::clear()
{
    m_edit->clear();
    m_edit->document()->clearUndoRedoStacks();
}

bool TermTextArea::hasFieldFocus() const
{
    return m_edit->hasFocus();
}

int TermTextArea::lineHeight() const
{
    return QFontMetrics(m_edit->font()).lineSpacing();
}

// With a line height of 17, two lines need 2 * 17 + 2 * 9 + 2 = 54.
int TermTextArea::heightFor(int lines) const
{
    return lines * lineHeight() + 2 * kPadY + 2;
}

QSize TermTextArea::sizeHint() const
{
    // Visual lines as laid out (wrapped lines count), kept between the limits.
    int lines = 0;
    // A block not laid out yet may report no lines, so each counts as at least one. Blocks of 4, 1
    // and 2 lines make 7, which the default limits cut to 5.
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_options.minLines, m_options.maxLines);
    return {240, heightFor(lines)};
}

QSize TermTextArea::minimumSizeHint() const
{
    return {64, heightFor(m_options.minLines)};
}

void TermTextArea::applyLook()
{
    const Sem *sem = nullptr;
    // Tokens::c() can throw while no theme is reachable. Leaving early is enough, because
    // showEvent() applies the look again.
    try {
        sem = &Tokens::c(this);
    } catch (const std::logic_error &) {
        return;
    }
    styleFieldEditor(m_edit, *sem,
                     (m_options.mono ? kestrowTextIn(sem->text, 13, true) : kestrowTextIn(sem->text, 14)).font());
    keepFocusRing(m_ring, this, hasFieldFocus(), sem->focusRing);
    updateGeometry();
    update();
}

void TermTextArea::showEvent(QShowEvent *e)
{
    applyLook();
    QWidget::showEvent(e);
    // The flag limits autofocus to the first show, so hiding and showing the field again does not
    // take the focus.
    if (m_options.autofocus && !m_autofocusDone) {
        m_autofocusDone = true;
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

void TermTextArea::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(e);
}

bool TermTextArea::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
        applyLook();
    return QWidget::eventFilter(watched, e);
}

void TermTextArea::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 8, sem.surface, hasFieldFocus() ? sem.accent : sem.lineStrong, 1);
}

} // namespace vt
