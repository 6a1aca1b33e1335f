/*
 * Shows a tinted note with a link to the system settings while notification access reads off and
 * the owner allows the note. Changes of the watch and calls to setAllowed() both end in refresh(),
 * the one place that decides visibility.
 */
#include "features/shell/notify_off_note.h"

#include "app/core/services.h"
#include "app/notify/notify_access_watch.h"
#include "domain/async/detached.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/text_link.h"
#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vt {

NotifyOffNote::NotifyOffNote(const ShellContext &context, int top, int bottom, QWidget *parent)
    : QWidget(parent)
    , m_watch(context.services.find<NotifyAccessWatch>())
    , m_top(top)
    , m_bottom(bottom)
{
    setObjectName(QStringLiteral("notifyOffNote"));
    auto *column = new QVBoxLayout(this);
    // The outer space is part of the widget's own margins: a top of 8 gives 18 above the text, 8
    // outside the tinted box and 10 inside it.
    column->setContentsMargins(14, top + 10, 14, bottom + 10);
    column->setSpacing(4);
    auto *text = new StyledText(context.l10n.notifyOffBody(), this);
    text->setObjectName(QStringLiteral("notifyOffText"));
    text->size(13).lineHeight(1.5).role(&Sem::warn).wrap();
    column->addWidget(text);
    m_link = new TextLink(context.l10n.notifyOffOpenSettings(), this, 13, 600, 0);
    m_link->setObjectName(QStringLiteral("notifyOffSettings"));
    column->addWidget(m_link, 0, Qt::AlignLeft);
    connect(m_link, &QAbstractButton::clicked, this, [this] {
        if (m_watch)
            runFor(this, m_watch->openSystemSettings(), lcShell(), QStringLiteral("시스템 설정 열기 실패: "));
    });
    context.services.watch<NotifyAccessWatch>(this, [this] { refresh(); });
    refresh();
}

bool NotifyOffNote::accessOff() const
{
    // Without a watch the access is unknown, which counts as not off, so the note stays hidden.
    return m_watch && m_watch->access() == NotifyAccess::off;
}

void NotifyOffNote::setAllowed(bool allowed)
{
    m_allowed = allowed;
    refresh();
}

void NotifyOffNote::refresh()
{
    setVisible(m_allowed && accessOff());
}

void NotifyOffNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Tokens::c(this).warnBg);
    // Leaves the outer space unpainted: at height 80 with top 8 and bottom 4, the box starts at 8
    // and is 68 high.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, m_top, 0, -m_bottom), 12, 12);
}

} // namespace vt
