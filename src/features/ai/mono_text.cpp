/*
 * Shows copyable plain text whose colour is looked up in the theme around it, which may not be
 * reachable during construction. The colour is therefore set when the widget is polished and again
 * on later palette changes.
 */
#include "features/ai/mono_text.h"

#include "ui/theme/term_theme.h"

#include <QEvent>

#include <stdexcept>

namespace vt {

MonoText::MonoText(const QString &text, SemRole role, QWidget *parent)
    : QLabel(parent)
    , m_role(role)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    setFont(kestrowTextIn(Qt::black, 13, true).font());
    setText(text);
}

bool MonoText::event(QEvent *e)
{
    if (e->type() == QEvent::Polish)
        restyle();
    return QLabel::event(e);
}

void MonoText::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange && testAttribute(Qt::WA_WState_Polished))
        restyle();
    QLabel::changeEvent(e);
}

void MonoText::restyle()
{
    const Sem *sem = nullptr;
    try {
        sem = &Tokens::c(this);
    } catch (const std::logic_error &) {
        return; // not in a themed area yet: styled again when polished there
    }
    const QColor colour = (*sem).*m_role;
    QPalette palette = this->palette();
    // Setting the palette raises another PaletteChange, which leads back here; stopping when the
    // colour already matches ends that loop.
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    setPalette(palette);
}

} // namespace vt
