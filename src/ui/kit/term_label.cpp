/*
 * Wraps one styled text in a column with space below it and mirrors the text into the accessible
 * name.
 */
#include "ui/kit/term_label.h"

#include "ui/kit/styled_text.h"

#include <QVBoxLayout>

namespace vt {

TermLabel::TermLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(new StyledText(text, this))
{
    m_text->size(13).weight(500).role(&Sem::textSub);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);
    column->addWidget(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void TermLabel::setText(const QString &text)
{
    m_text->setText(text);
    // The accessible name does not follow the child's text, so both must be set together.
    setAccessibleName(text);
}

QString TermLabel::text() const
{
    return m_text->text();
}

} // namespace vt
