/*
 * Shows a recovery key as two lines of rich text in one selectable label, on a rounded frame
 * painted by the widget itself. The constructor sets the font and uncoloured text, so the label
 * has its content before a theme is known. restyle() then writes the same text again with theme
 * colours, when the widget is polished and on later palette changes.
 */
#include "features/vault/recovery_key_box.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

constexpr int kRadius = 12;
const QString kHidden = QStringLiteral("••••");

} // namespace

RecoveryKeyBox::RecoveryKeyBox(const RecoveryKey &key, bool hideLastGroup, QWidget *parent)
    : QWidget(parent)
    , m_groups(key.groups())
    , m_hideLast(hideLastGroup)
{
    setObjectName(QStringLiteral("recoveryKeyBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 18);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("recoveryKeyLines"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setCursor(Qt::IBeamCursor);
    column->addWidget(m_label);
    // The face is fixed; the colours come from the theme where the box lands (restyle).
    TextStyle style = kestrowTextIn(Qt::black, 21, true, 700);
    style.letterSpacing = 1.5;
    m_label->setFont(style.font());
    // Rich text treats a line feed as a plain blank, so the break between the two lines has to be
    // a tag.
    m_label->setText(QString(shownText()).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// Expects eight groups. For groups a to h it gives "a-b-c-d", a line feed and "e-f-g-h", or
// "e-f-g-••••" with the last one hidden. The layout is repeated in restyle(), so a change here
// belongs there too.
QString RecoveryKeyBox::shownText() const
{
    return m_groups.mid(0, 4).join(QLatin1Char('-')) + QLatin1Char('\n') + m_groups.mid(4, 3).join(QLatin1Char('-'))
           + QLatin1Char('-') + (m_hideLast ? kHidden : m_groups.value(7));
}

void RecoveryKeyBox::restyle()
{
    const Sem *themed = nullptr;
    try {
        themed = &Tokens::c(this);
    } catch (const std::logic_error &) {
        return; // not in a themed area yet: styled again when polished there
    }
    const Sem &sem = *themed;
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, sem.termFg());
    palette.setColor(QPalette::Text, sem.termFg());
    // Set on the label and not on this widget, so it doesn't send this widget a PaletteChange that
    // would run restyle() again.
    m_label->setPalette(palette);
    // The inline colour overrides the label's palette for the last group alone: dim for the
    // placeholder, accent for the real characters.
    const QString last =
        m_hideLast ? QStringLiteral("<span style=\"color:%1\">%2</span>").arg(sem.termDim().name(), kHidden)
                   : QStringLiteral("<span style=\"color:%1\">%2</span>").arg(sem.accent.name(), m_groups.value(7));
    m_label->setText(m_groups.mid(0, 4).join(QLatin1Char('-'))
                     + QStringLiteral("<br>") + m_groups.mid(4, 3).join(QLatin1Char('-')) + QLatin1Char('-') + last);
}

void RecoveryKeyBox::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(rect()), kRadius, sem.termBg(), sem.line);
}

bool RecoveryKeyBox::event(QEvent *e)
{
    if (e->type() == QEvent::Polish)
        restyle();
    return QWidget::event(e);
}

void RecoveryKeyBox::changeEvent(QEvent *e)
{
    // A palette change before polishing is skipped, since the Polish event will run restyle()
    // anyway.
    if (e->type() == QEvent::PaletteChange && testAttribute(Qt::WA_WState_Polished))
        restyle();
    QWidget::changeEvent(e);
}

} // namespace vt
