/*
 * Paints a rounded box in the background colour of its kind, with an optional tinted icon beside a
 * wrapping text. The kind is the shared state: the box and the icon look it up at each paint,
 * while the text holds a role that setKind must replace.
 */
#include "ui/kit/term_note.h"

#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vt {

namespace {

constexpr int noteIconSize = 14;
// The icon sits 2 below the top of the first line of text.
constexpr int noteIconDrop = 2;

// The note's icon, tinted in the note's colour when painted.
class NoteIcon : public QWidget
{
public:
    NoteIcon(const QIcon &icon, TermNote *note)
        : QWidget(note)
        , m_icon(icon)
        , m_note(note)
    {
        // The height is 14 plus the drop of 2, so the icon drawn at y 2 is not cut off at the
        // bottom.
        setFixedSize(noteIconSize, noteIconSize + noteIconDrop);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor color = TermNote::foregroundOf(Tokens::c(this), m_note->kind());
        p.drawPixmap(QPointF(0, noteIconDrop), tintedIcon(m_icon, noteIconSize, color, devicePixelRatioF()));
    }

private:
    QIcon m_icon;
    TermNote *m_note;
};

// Gives a pointer to a Sem member rather than a colour, so one mapping serves both the text's role
// and, through foregroundOf, the icon.
SemRole noteRole(TermNoteKind kind)
{
    switch (kind) {
    case TermNoteKind::warn:
        return &Sem::warn;
    case TermNoteKind::error:
        return &Sem::danger;
    case TermNoteKind::info:
        break;
    }
    return &Sem::info;
}

} // namespace

TermNote::TermNote(const QString &text, TermNoteKind kind, const QIcon &icon, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_icon(icon)
{
    setObjectName(QStringLiteral("termNote"));
    setAccessibleName(text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    // An empty icon gets no widget, so no gap of 8 is left before the text.
    if (!m_icon.isNull())
        row->addWidget(new NoteIcon(m_icon, this), 0, Qt::AlignTop);
    m_text = new StyledText(text, this);
    m_text->setObjectName(QStringLiteral("termNoteText"));
    m_text->size(13).lineHeight(1.5).role(noteRole(kind)).wrap();
    row->addWidget(m_text, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TermNote::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QString TermNote::text() const
{
    return m_text->text();
}

void TermNote::setKind(TermNoteKind kind)
{
    m_kind = kind;
    m_text->role(noteRole(kind));
    // Repainting the note also repaints the child icon over it, which then reads the new kind.
    update();
}

QColor TermNote::backgroundOf(const Sem &sem, TermNoteKind kind)
{
    switch (kind) {
    case TermNoteKind::warn:
        return sem.warnBg;
    case TermNoteKind::error:
        return sem.dangerBg;
    case TermNoteKind::info:
        break;
    }
    return sem.infoBg;
}

QColor TermNote::foregroundOf(const Sem &sem, TermNoteKind kind)
{
    return sem.*noteRole(kind);
}

void TermNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 12, backgroundOf(Tokens::c(this), m_kind), QColor());
}

} // namespace vt
