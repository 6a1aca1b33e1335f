/*
 * Supplies the building blocks for the cloud account screens: painted boxes, text and row helpers,
 * an account head with its renaming dialog, and the head and foot of a step guide. The helpers
 * append to a layout passed in by the caller and give new widgets an owner, so the widget tree
 * controls their lifetime. Colours for the painted widgets are looked up from Tokens during
 * painting. The guide functions keep no state: the caller passes the current step, and the buttons
 * report the wanted step through go.
 */
#include "features/cloud/cloud_views.h"

#include "app/core/services.h"
#include "domain/ports/link_opener.h"
#include "features/cloud/rich_line.h"
#include "features/hosts/host_form_parts.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_text_input.h"
#include "ui/kit/text_link.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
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
    // The layout reparents each child to this box. Left alignment keeps a child at its preferred
    // width instead of stretching it across the box.
    for (QWidget *child : children)
        column->addWidget(child, 0, Qt::AlignLeft);
    // A fixed vertical policy holds the box at its preferred height, so spare height in the parent
    // layout does not stretch the painted background.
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
    // Setting the role changes no pixels by itself; the repaint has to be requested.
    update();
}

void StateDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The role is a pointer to a member of Sem, resolved against the current tokens on each paint,
    // so no colour is stored here.
    p.setBrush(Tokens::c(this).*m_role);
    p.drawEllipse(QRectF(rect()));
}

TextLink *textLink(const QString &label, std::function<void()> action, QWidget *parent)
{
    auto *link = new TextLink(label, parent, 13, 600, 0);
    link->setContentsMargins(0, 3, 0, 3);
    QObject::connect(link, &TextLink::clicked, link, [action = std::move(action)] {
        // Calling an empty std::function throws, so a link made without an action ignores the tap.
        if (action)
            action();
    });
    return link;
}

void paintTapCard(TapTarget *card, qreal radius, std::optional<qreal> chevronFromRight)
{
    const Sem &sem = Tokens::c(card);
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that a border one pixel wide, centred on the path, fills whole
    // pixels. A card 100 wide gets a box from 0.5 to 99.5.
    const QRectF box = QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, radius, sem.surface, sem.line);
    // Painted after the surface, which would otherwise cover it, and before the chevron, which
    // stays on top.
    card->paintStateLayer(p, box, radius, sem);
    if (!chevronFromRight)
        return;
    p.setPen(QPen(sem.muted, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The centre of the chevron. On a card 300 wide with a distance of 20 it lies at x = 280, and
    // the stroke runs from 277.5 to the tip at 282.5 and back.
    const QPointF c(card->width() - *chevronFromRight, card->height() / 2.0);
    p.drawPolyline(QPolygonF{{c.x() - 2.5, c.y() - 5}, {c.x() + 2.5, c.y()}, {c.x() - 2.5, c.y() + 5}});
}

StyledText *mutedNote(const QString &text, QWidget *parent, qreal size)
{
    auto *label = new StyledText(text, parent);
    label->size(size).role(&Sem::muted).wrap().lineHeight(1.5);
    return label;
}

QHBoxLayout *addPlainRow(QVBoxLayout *column, int spacing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    column->addLayout(row);
    return row;
}

QHBoxLayout *addSectionHead(QVBoxLayout *column, QWidget *owner, const QString &title)
{
    QHBoxLayout *head = addPlainRow(column);
    auto *text = new StyledText(title, owner);
    text->size(15).weight(700);
    head->addWidget(text);
    head->addStretch(1);
    return head;
}

void addLabelledRow(QVBoxLayout *rows, const QString &label, QWidget *content)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // The owner is taken from the layout, so rows must already belong to a widget; otherwise the
    // label starts without a parent.
    auto *text = new StyledText(label, rows->parentWidget());
    text->size(13).weight(600).role(&Sem::textSub);
    text->setFixedWidth(120);
    row->addWidget(text, 0, Qt::AlignTop);
    row->addWidget(content, 1);
    rows->addLayout(row);
}

QString addPermissionLine(QVBoxLayout *column, std::optional<bool> granted, const QString &unknown, StyledText *label,
                          const QString &use, Qt::Alignment align)
{
    QWidget *owner = column->parentWidget();
    // An empty optional equals neither true nor false, so it falls through both comparisons to the
    // unknown mark. The role below is chosen the same way and must stay in step.
    const QString mark = granted == true ? QStringLiteral("✓") : granted == false ? QStringLiteral("✕") : unknown;
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *markText = new StyledText(mark, owner);
    markText->size(13).weight(700).role(granted == true ? &Sem::ok : granted == false ? &Sem::danger : &Sem::muted);
    markText->setFixedWidth(14);
    line->addWidget(markText, 0, align);
    line->addWidget(label, 0, align);
    line->addWidget(mutedNote(use, owner, 12), 1);
    column->addLayout(line);
    // The joined text mirrors the visible line: a granted label "Read" with the use "list zones"
    // returns "✓ Read list zones".
    return mark + QLatin1Char(' ') + label->text() + QLatin1Char(' ') + use;
}

TermButton *addCheckedHead(QHBoxLayout *head, QWidget *owner, const AppLocalizations &l10n, const CheckState &state,
                           std::function<void()> recheck, std::function<void()> rename, const QString &prefix)
{
    if (state.checkedAt) {
        auto *when =
            new StyledText(l10n.cfCheckedAt(state.checkedAt->toLocalText(QStringLiteral("M월 d일 HH:mm"))), owner);
        when->setObjectName(prefix + QStringLiteral("CheckedAt"));
        when->size(12).role(&Sem::muted);
        head->addWidget(when);
    }
    // Added even without a check time, so the button and link stay at the right end.
    head->addStretch(1);
    auto *button =
        new TermButton(l10n.cfaRecheck(), {.icon = state.icon, .busy = state.checking, .small = true}, owner);
    button->setObjectName(prefix + QStringLiteral("Recheck"));
    // While a check runs the button gets no handler and recheck is dropped. The state is read
    // once, so the head has to be built again when the check ends.
    if (!state.checking)
        button->setOnPressed(std::move(recheck));
    head->addWidget(button);
    auto *link = textLink(l10n.cfaRename(), std::move(rename), owner);
    link->setObjectName(prefix + QStringLiteral("Rename"));
    head->addWidget(link);
    return button;
}

// Both parameters are taken by value, so the coroutine keeps its own copies while it is suspended.
// The dialog closes through DialogRoute::pop, and what is passed there decides the result:
// submitting the field or pressing save passes the text, cancel passes nothing.
QCoro::Task<std::optional<QString>> askAccountName(QPointer<QWidget> page, NameQuestion question)
{
    const AppLocalizations &l10n = AppLocalizations::of(page);
    auto *dialog = new TermDialog(l10n.cfaRenameTitle(), {.content = new QWidget, .maxWidth = question.maxWidth});
    dialog->setObjectName(question.prefix + QStringLiteral("RenameDialog"));
    QVBoxLayout *column = formColumn(dialog->content());
    auto *field = new TermTextInput({.hint = question.hint, .autofocus = true}, dialog->content());
    field->setObjectName(question.prefix + QStringLiteral("RenameField"));
    field->setText(question.name);
    field->setOnSubmitted([dialog](const QString &text) { DialogRoute::pop(dialog, text); });
    column->addWidget(field);
    auto *cancel =
        new TermButton(l10n.cancel(), {.onPressed = [dialog] { DialogRoute::pop(dialog); }}, dialog->actionRow());
    cancel->setObjectName(question.prefix + QStringLiteral("RenameCancel"));
    dialog->actionRow()->layout()->addWidget(cancel);
    auto *save = new TermButton(
        l10n.cfaSave(), {.onPressed = [dialog, field] { DialogRoute::pop(dialog, field->text()); }, .primary = true},
        dialog->actionRow());
    save->setObjectName(question.prefix + QStringLiteral("RenameSave"));
    dialog->actionRow()->layout()->addWidget(save);
    field->lineEdit()->setFocus(Qt::OtherFocusReason);
    auto showing = showTermDialog(page, dialog, true);
    const QVariant result = co_await showing;
    // The type is tested because toString on an empty variant would give an empty string, the same
    // as saving a blank field. A blank name is thus returned as a name, and only a result that is
    // not a string becomes none.
    if (result.typeId() != QMetaType::QString)
        co_return std::nullopt;
    std::optional<QString> name = result.toString();
    co_return name;
}

void addGuideHead(QVBoxLayout *column, QWidget *owner, const AppLocalizations &l10n, int steps, int step,
                  GuideStepTitle title, const std::function<void(int)> &go, const std::function<void()> &back,
                  const QString &prefix)
{
    auto *backLink = textLink(l10n.cfaBack(), back, owner);
    backLink->setObjectName(prefix + QStringLiteral("Back"));
    column->addWidget(backLink, 0, Qt::AlignLeft);

    auto *chips = new QWidget(owner);
    auto *flow = new FlowLayout(chips, 6, 6);
    for (int i = 0; i < steps; ++i) {
        // Steps count from 0 in the code and from 1 on screen, so the chip for i = 1 begins with
        // "2" and calls go(1). The handler copies go, since the reference parameter may be gone
        // when the chip is pressed.
        auto *chip = new TermButton(QString::number(i + 1) + QLatin1Char(' ') + title(l10n, i),
                                    {.onPressed = [go, i] { go(i); }, .primary = i == step, .small = true}, chips);
        chip->setObjectName(prefix + QStringLiteral("StepChip_") + QString::number(i));
        flow->addWidget(chip);
    }
    column->addWidget(chips);

    QHBoxLayout *head = addPlainRow(column);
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

// Which parts exist depends on the step. With 4 steps, step 0 has paste (to 3) and next (to 1),
// step 2 has all three with paste and next both leading to 3, and step 3 has only prev. Absent
// parts stay null in the result, so callers must test them before use.
GuideFoot addGuideFoot(QVBoxLayout *column, QWidget *owner, const AppLocalizations &l10n, int steps, int step,
                       const QString &pasteLabel, const std::function<void(int)> &go, const QString &prefix)
{
    GuideFoot foot;
    QHBoxLayout *nav = addPlainRow(column, 12);
    if (step > 0) {
        const int previous = step - 1;
        foot.prev = new TermButton(l10n.cfaPrev(), {.onPressed = [go, previous] { go(previous); }}, owner);
        foot.prev->setObjectName(prefix + QStringLiteral("Prev"));
        nav->addWidget(foot.prev);
    }
    // Takes the free width between the two sides, so paste and next stay at the right even on the
    // first step, where prev is missing.
    nav->addStretch(1);
    if (step < steps - 1) {
        const int last = steps - 1;
        foot.paste = textLink(
            pasteLabel, [go, last] { go(last); }, owner);
        foot.paste->setObjectName(prefix + QStringLiteral("ToPaste"));
        nav->addWidget(foot.paste);
        const int next = step + 1;
        foot.next = new TermButton(l10n.cfaNext(), {.onPressed = [go, next] { go(next); }, .primary = true}, owner);
        foot.next->setObjectName(prefix + QStringLiteral("Next"));
        nav->addWidget(foot.next);
    }
    return foot;
}

LinkOpener *linkOpenerOf(const Services &services)
{
    return services.find<LinkOpener>();
}

QWidget *boundedScrollColumn(int maxWidth, QVBoxLayout *&column)
{
    auto *content = new QWidget;
    content->setMaximumWidth(maxWidth);
    // Written through the reference parameter: whatever the caller's pointer held before is
    // replaced, and rows are then added to this layout.
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The body's height follows its width, so wrapped texts get the lines they need.
    auto *holder = new ScrollBody;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    // The content takes all the width until it reaches maxWidth; beyond that the trailing stretch
    // absorbs the rest, which keeps the column at the left. Adding it here also gives content its
    // parent, as holder already owns the layout.
    line->addWidget(content, 1);
    line->addStretch(0);
    return verticalScroll(holder, nullptr);
}

} // namespace vt
