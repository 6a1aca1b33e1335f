/*
 * Builds the empty-list block as one inner column and places that column by hand. The outer widget
 * has no layout of its own, so resizeEvent sets the column's geometry on each resize. columnWidth
 * is the single width rule behind sizeHint, heightForWidth and resizeEvent, which keeps the height
 * asked of a parent layout equal to the height the column gets at the same width.
 */
#include "ui/kit/empty_state.h"

#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vt {

namespace {

class EmptyTile : public QWidget
{
public:
    EmptyTile(const QIcon &icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        paintRoundedBox(p, QRectF(rect()), 12, sem.accentBg, QColor());
        // The offset is (44 - 22) / 2 = 11, so tile size, icon size and offset must change
        // together.
        if (!m_icon.isNull())
            p.drawPixmap(QPointF(11, 11), tintedIcon(m_icon, 22, sem.accent, devicePixelRatioF()));
    }

private:
    QIcon m_icon;
};

} // namespace

EmptyState::EmptyState(const QIcon &icon, const QString &title, const QString &hint, QWidget *action, QWidget *parent)
    : QWidget(parent)
    , m_action(action)
    , m_column(new QWidget(this))
{
    m_column->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new EmptyTile(icon, m_column), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_title = new StyledText(title, m_column);
    m_title->size(15).weight(600).align(Qt::AlignHCenter | Qt::AlignVCenter).wrap();
    column->addWidget(m_title);
    column->addSpacing(6);
    m_hint = new StyledText(hint, m_column);
    m_hint->size(13).lineHeight(1.55).role(&Sem::muted).align(Qt::AlignHCenter | Qt::AlignTop).wrap();
    column->addWidget(m_hint);
    // Adding the action to the layout makes it a child of m_column, which then owns it. Without an
    // action the 16 gap goes too.
    if (action) {
        column->addSpacing(16);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int EmptyState::columnWidth(int width) const
{
    // The tightest limit wins: a width of 300 leaves at most 300 - 32 = 268, and one of 20 gives 0
    // rather than -12.
    return std::min({std::max(0, width - 2 * sideInset), maxWidth, m_column->sizeHint().width()});
}

QSize EmptyState::sizeHint() const
{
    const int w = columnWidth(maxWidth);
    return {w, m_column->heightForWidth(w)};
}

QSize EmptyState::minimumSizeHint() const
{
    // Never shorter than its content.
    return {0, sizeHint().height()};
}

int EmptyState::heightForWidth(int width) const
{
    return m_column->heightForWidth(columnWidth(width));
}

void EmptyState::resizeEvent(QResizeEvent *e)
{
    // The column is as tall as its content at its width, centred both ways.
    const int w = columnWidth(width());
    const int h = m_column->heightForWidth(w);
    // A column taller than the widget starts at 0, so the overflow is cut at the bottom and the
    // title stays in view.
    m_column->setGeometry((width() - w) / 2, std::max(0, (height() - h) / 2), w, h);
    QWidget::resizeEvent(e);
}

} // namespace vt
