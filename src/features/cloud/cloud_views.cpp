#include "features/cloud/cloud_views.h"

#include "app/core/services.h"
#include "domain/ports/link_opener.h"
#include "features/cloud/rich_line.h"
#include "l10n/app_localizations.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/text_link.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vt {

SunkenBox::SunkenBox(const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    for (QWidget *child : children)
        column->addWidget(child, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SunkenBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(rect()), 10, Tokens::c(this).sunken, QColor());
}

RichNote::RichNote(const QString &text, TermNoteKind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_line(new RichLine(text, this))
{
    m_line->size(13).lineHeight(1.5);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(0);
    column->addWidget(m_line);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RichNote::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The info tint here is the accent's, unlike `TermNote`'s.
    const QColor tint = m_kind == TermNoteKind::info ? sem.accentBg : TermNote::backgroundOf(sem, m_kind);
    paintRoundedBox(p, QRectF(rect()), 10, tint, QColor());
}

StateDot::StateDot(SemRole role, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
{
    setFixedSize(8, 8);
}

void StateDot::setRole(SemRole role)
{
    m_role = role;
    update();
}

void StateDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Tokens::c(this).*m_role);
    p.drawEllipse(QRectF(rect()));
}

TextLink *textLink(const QString &label, std::function<void()> action, QWidget *parent)
{
    auto *link = new TextLink(label, parent, 13, 600, 0);
    link->setContentsMargins(0, 3, 0, 3);
    QObject::connect(link, &TextLink::clicked, link, [action = std::move(action)] {
        if (action)
            action();
    });
    return link;
}

void addGuideHead(QVBoxLayout *column, QWidget *owner, const AppLocalizations &l10n, int steps, int step,
                  GuideStepTitle title, const std::function<void(int)> &go, const QString &prefix)
{
    auto *chips = new QWidget(owner);
    auto *flow = new FlowLayout(chips, 6, 6);
    for (int i = 0; i < steps; ++i) {
        auto *chip = new TermButton(QString::number(i + 1) + QLatin1Char(' ') + title(l10n, i),
                                    {.onPressed = [go, i] { go(i); }, .primary = i == step, .small = true}, chips);
        chip->setObjectName(prefix + QStringLiteral("StepChip_") + QString::number(i));
        flow->addWidget(chip);
    }
    column->addWidget(chips);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    column->addLayout(head);
    auto *heading = new StyledText(QString::number(step + 1) + QStringLiteral(". ") + title(l10n, step), owner);
    heading->setObjectName(prefix + QStringLiteral("StepHeading"));
    heading->size(18).weight(700);
    head->addWidget(heading);
    head->addStretch(1);
    auto *count = new StyledText(l10n.findCount(step + 1, steps), owner);
    count->setObjectName(prefix + QStringLiteral("StepCount"));
    count->size(12).role(&Sem::muted);
    head->addWidget(count);
}

LinkOpener *linkOpenerOf(const Services &services)
{
    return services.find<LinkOpener>();
}

QWidget *boundedScrollColumn(int maxWidth, QVBoxLayout *&column)
{
    auto *content = new QWidget;
    content->setMaximumWidth(maxWidth);
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The body's height follows its width, so wrapped texts get the lines they need.
    auto *holder = new ScrollBody;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(content, 1);
    line->addStretch(0);
    return verticalScroll(holder, nullptr);
}

} // namespace vt
