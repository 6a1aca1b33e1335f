/*
 * Builds the card of a dialog from its options, once, in the constructor; afterwards it only
 * paints the background and border. An outer layout stacks the main part, the rule and the action
 * row. The widgets passed in the options are placed into these layouts and become children in the
 * dialog's tree, while `maxWidth` is merely stored for others to read and not applied here.
 */
#include "ui/kit/term_dialog.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

TermDialog::TermDialog(const QString &title, Options options, QWidget *parent)
    : QWidget(parent)
    , m_maxWidth(options.maxWidth)
    , m_content(options.content)
{
    setObjectName(QStringLiteral("termDialog"));
    // Assistive technology announces the dialog by its title and body.
    setAccessibleName(title);
    if (options.body)
        setAccessibleDescription(*options.body);
    auto *outer = new QVBoxLayout(this);
    // The card's border sits inside its box.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    auto *main = new QVBoxLayout;
    main->setContentsMargins(24, 22, 24, 20);
    main->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    if (options.leading) {
        head->addWidget(options.leading, 0, Qt::AlignVCenter);
        head->addSpacing(8);
    }
    m_title = new StyledText(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->size(17).weight(600).lineHeight(1.35).role(&Sem::text).wrap();
    // The stretch gives the title all the spare width, which pushes the trailing widget to the
    // right edge and lets a long title wrap.
    head->addWidget(m_title, 1);
    if (options.trailing) {
        head->addSpacing(8);
        head->addWidget(options.trailing, 0, Qt::AlignVCenter);
    }
    main->addLayout(head);

    // Content comes before the body text, and each part brings its own gap above it, so leaving
    // one out leaves no empty space.
    if (m_content) {
        main->addSpacing(12);
        m_content->setParent(this);
        main->addWidget(m_content);
    }
    if (options.body) {
        main->addSpacing(8);
        m_body = new StyledText(*options.body, this);
        m_body->setObjectName(QStringLiteral("dialogBody"));
        m_body->size(13).lineHeight(1.6).role(&Sem::textSub).letterSpacing(-0.07).wrap();
        main->addWidget(m_body);
    }
    // The head row had no parent widget so far. Adding `main` to the dialog's own layout is what
    // makes the leading and trailing widgets children of the dialog.
    outer->addLayout(main);

    m_rule = new HRule(this);
    m_rule->setObjectName(QStringLiteral("dialogActionRule"));
    outer->addWidget(m_rule);

    m_actionRow = new QWidget(this);
    m_actionRow->setObjectName(QStringLiteral("dialogActions"));
    auto *row = new QHBoxLayout(m_actionRow);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(8);
    // Takes the free space on the left, so the actions sit at the right in the order of the list.
    row->addStretch(1);
    for (QWidget *action : options.actions)
        row->addWidget(action);
    // An empty row keeps its height, so the rule still closes the card like it does with buttons.
    m_actionRow->setMinimumHeight(36 + 24);
    outer->addWidget(m_actionRow);
}

void TermDialog::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    // Reads the colours on each paint, so a theme change needs just a repaint. The child widgets
    // draw on top of this card.
    paintRoundedBox(p, QRectF(rect()), radius, sem.surface, sem.line, 1);
}

} // namespace vt
