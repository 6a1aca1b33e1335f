#include "ui/kit/term_selection_bar.h"

#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace vt {

namespace {

constexpr int selectionBarBelow = 8;

} // namespace

TermSelectionBar::TermSelectionBar(const QString &text, std::function<void()> onBatchEdit,
                                   std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
    , m_text(new StyledText(text, this))
    , m_clear(new TermButton(QString(), {.onPressed = std::move(onClear)}, this))
    , m_batchEdit(new TermButton(
          QString(), {.onPressed = std::move(onBatchEdit), .primary = true, .icon = kitIcon(KitIcon::edit)}, this))
{
    m_text->size(13).weight(600).role(&Sem::accent).maxLines(1);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 6, 6 + selectionBarBelow);
    row->setSpacing(0);
    row->addWidget(m_text, 1);
    row->addWidget(m_clear);
    row->addSpacing(6);
    row->addWidget(m_batchEdit);
    // Hidden, it keeps its place: rows under it stay where a person aims the next click.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    applyTexts();
}

void TermSelectionBar::setText(const QString &text)
{
    m_text->setText(text);
}

QString TermSelectionBar::text() const
{
    return m_text->text();
}

void TermSelectionBar::applyTexts()
{
    if (const AppLocalizations *l10n = AppLocalizations::tryOf(this)) {
        m_clear->setLabel(l10n->selectionClear());
        m_batchEdit->setLabel(l10n->selectionBatchEdit());
    }
}

bool TermSelectionBar::event(QEvent *e)
{
    // Built before it joined the view (and perhaps polished there): the texts come once the
    // catalogue is above it, at the latest when it shows.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::Show)
        applyTexts();
    return QWidget::event(e);
}

void TermSelectionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()).adjusted(0, 0, 0, -selectionBarBelow), 12, Tokens::c(this).accentBg, QColor());
}

} // namespace vt
