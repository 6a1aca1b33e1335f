/*
 * Builds a column with a heading row and one row per note, and paints the rule and the inset
 * background behind it. The constructor's margins and paintEvent share the position of the rule,
 * so the two have to change together.
 */
#include "ui/kit/page_notes.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

PageNotes::PageNotes(const QStringList &notes, const QString &title, bool inset, QWidget *parent)
    : QWidget(parent)
    , m_notes(notes)
    , m_inset(inset)
{
    setObjectName(QStringLiteral("pageNotes"));
    // Returns before any layout or child exists, leaving a hidden widget of height 0.
    if (notes.isEmpty()) {
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setFixedHeight(0);
        return;
    }
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    // The rule is painted on the first pixel row; space below it starts after it.
    if (inset)
        column->setContentsMargins(20, 1 + 12, 20, 12);
    else
        column->setContentsMargins(0, 32 + 1 + 16, 0, 0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(6);
    head->addWidget(new KitIconView(KitIcon::help, 13, &Sem::faint, this), 0, Qt::AlignVCenter);
    auto *heading = new StyledText(title, this);
    heading->setObjectName(QStringLiteral("pageNotesTitle"));
    heading->size(12).weight(600).role(&Sem::faint);
    head->addWidget(heading, 1, Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(8);

    for (int i = 0; i < notes.size(); ++i) {
        if (i > 0)
            column->addSpacing(4);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto *dot = new StyledText(QStringLiteral("·"), this);
        dot->size(12).role(&Sem::faint);
        // Aligned to the top, so the dot stays beside the first line when a note wraps.
        row->addWidget(dot, 0, Qt::AlignTop);
        auto *note = new StyledText(notes[i], this);
        note->setObjectName(QStringLiteral("pageNote"));
        note->size(12).role(&Sem::muted).letterSpacing(-0.07).lineHeight(1.45).wrap();
        // The stretch gives the note the width left by the dot, and the text wraps within it.
        row->addWidget(note, 1);
        column->addLayout(row);
    }
}

void PageNotes::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    // The 32 is the outer margin in the constructor's 32 + 1 + 16, so the content starts 16 below
    // the rule.
    const int ruleY = m_inset ? 0 : 32;
    if (m_inset) {
        QColor bg = sem.sunken;
        // Scales the alpha the colour already has: 1 becomes 0.4 and 0.5 becomes 0.2.
        bg.setAlphaF(bg.alphaF() * 0.4f);
        p.fillRect(rect(), bg);
    }
    // Painted after the background, which would otherwise tint the rule.
    p.fillRect(QRect(0, ruleY, width(), 1), sem.line);
}

} // namespace vt
