/*
 * Builds the framed box of a waiting request and paints its outline. The constructor that takes
 * strings turns them into text widgets and delegates to the one that takes widgets, so the layout
 * is made in one place: the title, the body parts, then an optional row of actions. The colours of
 * the frame are read from the theme at each paint rather than stored.
 */
#include "features/shell/waiting_card.h"

#include "features/work/work_hosts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

QList<QWidget *> bodyLines(const QStringList &lines)
{
    // Made without a parent; the constructor delegated to gives them to the card. The lines "a",
    // "", "b" yield two widgets, so an empty line leaves no gap.
    QList<QWidget *> out;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        auto *text = new StyledText(line);
        text->size(13).role(&Sem::textSub).wrap();
        out << text;
    }
    return out;
}

} // namespace

WaitingCard::WaitingCard(const QString &title, const QStringList &body, const QList<QWidget *> &actions,
                         QWidget *parent)
    : WaitingCard(title, bodyLines(body), actions, parent)
{
}

WaitingCard::WaitingCard(const QString &title, const QList<QWidget *> &body, const QList<QWidget *> &actions,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("waitingCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto *heading = new StyledText(title, this);
    heading->setObjectName(QStringLiteral("waitingCardTitle"));
    heading->size(13).weight(600).role(&Sem::ai).wrap();
    growWithLines(heading);
    column->addWidget(heading);
    for (QWidget *part : body) {
        part->setParent(this);
        if (auto *text = qobject_cast<StyledText *>(part); text && text->wraps())
            growWithLines(text);
        column->addWidget(part);
    }
    // Without actions neither the extra gap nor the row is added, so the card ends at its body.
    if (!actions.isEmpty()) {
        column->addSpacing(6);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (QWidget *action : actions) {
            action->setParent(this);
            row->addWidget(action);
        }
        // Takes the spare width, so the buttons keep their own size at the start of the row.
        row->addStretch(1);
        column->addLayout(row);
    }
}

void WaitingCard::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(rect()), 12, sem.surface, sem.warn, 1);
}

} // namespace vt
