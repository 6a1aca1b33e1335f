/*
 * Provides the card surface, its title block and a bordered table. Each constructor arranges the
 * widgets it is given in Qt layouts, which also take them over as children, and the painting adds
 * only the rounded box. Borders are drawn inside the widget, so layouts of bordered widgets keep 1
 * free on every side.
 */
#include "ui/kit/panel.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vt {

Panel::Panel(QWidget *child, QMargins insets, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("panel"));
    auto *layout = new QVBoxLayout(this);
    // The border lies inside the card, so the insets start after it.
    layout->setContentsMargins(insets + QMargins(1, 1, 1, 1));
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

void Panel::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 16, sem.surface, sem.line, 1);
}

PanelTitle::PanelTitle(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_title = new StyledText(title, this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->size(15).weight(600).wrap();
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    // Without a trailing widget the title has the whole row.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // An empty subtitle creates no text widget and adds no gap either.
    if (!subtitle.isEmpty()) {
        column->addSpacing(4);
        m_subtitle = new StyledText(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("panelSubtitle"));
        m_subtitle->size(13).role(&Sem::muted).wrap();
        column->addWidget(m_subtitle);
    }
}

namespace {

// Wraps a table cell row in a padded box. Without content the box still keeps its margins and
// minimum height.
QWidget *box(QWidget *content, QMargins margins, int minHeight, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    // Aligned left, the content keeps its preferred width instead of being stretched over the box.
    if (content)
        l->addWidget(content, 1, Qt::AlignLeft | Qt::AlignVCenter);
    w->setMinimumHeight(minHeight);
    return w;
}

} // namespace

KestrowTable::KestrowTable(QWidget *head, const QList<QWidget *> &rows, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kestrowTable"));
    auto *column = new QVBoxLayout(this);
    // Keeps the head, rows and rules off the 1 wide border that paintEvent draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_headBox = box(head, QMargins(16, 9, 16, 9), 0, this);
    m_headBox->setObjectName(QStringLiteral("tableHead"));
    column->addWidget(m_headBox);
    column->addWidget(new HRule(this));
    for (int i = 0; i < rows.size(); ++i) {
        // With 4 above and below, content up to 28 high fits the minimum of 36; taller content
        // makes its row grow.
        QWidget *row = box(rows[i], QMargins(16, 4, 16, 4), 36, this);
        row->setObjectName(QStringLiteral("tableRow"));
        m_rowBoxes.append(row);
        column->addWidget(row);
        // Rules go between rows only, as the border closes the last one: three rows get two,
        // besides the one under the head.
        if (i + 1 < rows.size())
            column->addWidget(new HRule(this));
    }
}

void KestrowTable::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 16, QColor(), sem.line, 1);
}

} // namespace vt
