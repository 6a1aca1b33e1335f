/*
 * Draws the side navigation and keeps it in step with the route. `SideNav` builds its entries
 * once, then `setState` pushes selection, form and counts into them, and they paint from the state
 * they were last given. A tap goes out through the context's navigate function, so the highlight
 * moves when the owner calls `setState` again, not on the tap itself. The session list comes from
 * a builder supplied from outside and is rebuilt when the form changes or the builder is replaced.
 */
#include "features/shell/side_nav.h"

#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

namespace {

constexpr int kPad = 8;
constexpr int kIcon = 16;

TextStyle labelStyle(const Sem &sem, bool selected)
{
    TextStyle s = kestrowTextIn(selected ? sem.accent : sem.textSub, 15, false, selected ? 500 : 400);
    s.height = 1;
    return s;
}

TextStyle countStyle(const Sem &sem)
{
    TextStyle s = kestrowTextIn(sem.faint, 12, true, 400);
    s.height = 1;
    return s;
}

TextStyle pillStyle(const Sem &sem)
{
    TextStyle s = kestrowTextIn(sem.warn, 12, true, 500);
    s.height = 1;
    return s;
}

// Centres the font's ascent plus descent on `cy` and turns that into the baseline `drawText`
// expects. With ascent 12, descent 4 and `cy` 16 the text spans 8 to 24 and the baseline is at 20.
void drawTextCentredV(QPainter &p, const TextStyle &style, qreal x, qreal cy, const QString &text)
{
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(style.color);
    p.drawText(QPointF(x, cy - (fm.ascent() + fm.descent()) / 2 + fm.ascent()), text);
}

// The small square add button of a group header: 20 × 20, radius 2, a 13-point icon in `faint`.
class GroupAddButton : public QAbstractButton
{
public:
    GroupAddButton(std::function<void()> onTap, const QString &tooltip, QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("groupAddButton"));
        setFixedSize(20, 20);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Tests `onTap` before the lambda below moves it away; without a callback the button shows
        // but can't be clicked.
        setEnabled(bool(onTap));
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(sem.hover);
            p.drawRoundedRect(QRectF(rect()), 2, 2);
        }
        paintShellIcon(p, ShellIcon::plus, QRectF((width() - 13) / 2.0, (height() - 13) / 2.0, 13, 13), sem.faint);
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(e);
    }
};

} // namespace

// --- SideNavItem ---

SideNavItem::SideNavItem(AppMenu menu, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_menu(menu)
    , m_label(label)
{
    setText(label);
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setState(false, true, std::nullopt, std::nullopt);
}

// Stores the new state first, because `countText` reads it for the accessible description.
// `setChecked` doesn't emit `clicked`, so selecting an entry here can't start another navigation.
// A signal of 3 makes the accessible name "label (3)".
void SideNavItem::setState(bool selected, bool wide, std::optional<int> count, std::optional<int> signal)
{
    m_selected = selected;
    m_wide = wide;
    m_count = count;
    m_signal = signal;
    // Checked is how accessibility reads "selected"; a tap never unchecks it (see nextCheckState).
    setChecked(selected);
    setAccessibleName(signal
                      ? m_label + QStringLiteral(" (") + QString::number(*signal) + QStringLiteral(")") : m_label);
    // The count beside the label, as assistive technology reads it.
    setAccessibleDescription(countText());
    setToolTip(wide ? QString() : m_label);
    update();
}

QString SideNavItem::countText() const
{
    // Zero and negative counts are hidden, as is any count in the narrow form.
    return m_wide && m_count && *m_count >= 1 ? QString::number(*m_count) : QString();
}

QSize SideNavItem::sizeHint() const
{
    return {m_wide ? SideNav::wideWidth - 2 * kPad : SideNav::narrowWidth - 2 * kPad, rowHeight};
}

// Grows with the digits but not below 18: a number 4 wide gives 4 + 12 = 16 and is raised to 18,
// one 14 wide gives 26. The light palette serves for measuring because `pillStyle` takes nothing
// but its colour from the palette.
QSizeF SideNavItem::pillSize() const
{
    if (!m_signal)
        return {};
    const QFontMetricsF fm(pillStyle(Sem::light()).font());
    return {std::max<qreal>(18, fm.horizontalAdvance(QString::number(*m_signal)) + 12), 18};
}

bool SideNavItem::event(QEvent *e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void SideNavItem::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    if (m_selected) {
        p.setBrush(sem.accentBg);
        p.drawRoundedRect(box, 8, 8);
    }
    if (underMouse() || isDown()) {
        p.setBrush(sem.hover);
        p.drawRoundedRect(box, 8, 8);
    }
    const QColor iconColor = m_selected ? sem.accent : sem.textSub;
    const qreal cy = box.height() / 2;

    if (!m_wide) {
        const QRectF icon((box.width() - kIcon) / 2, cy - kIcon / 2.0, kIcon, kIcon);
        paintShellIcon(p, iconOf(m_menu), icon, iconColor);
        if (m_signal) {
            // The dot sits on the icon's top-right corner, reaching 4 beyond it.
            const QRectF dot(icon.right() - 4, icon.top() - 4, 8, 8);
            // A disc reaching 2 further on each side goes first in the background colour, leaving
            // a ring between icon and dot. In a 48-wide row the icon spans 16 to 32, the dot 28 to
            // 36 and the disc 26 to 38.
            p.setPen(Qt::NoPen);
            p.setBrush(sem.bg);
            p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
            p.setBrush(sem.warn);
            p.drawEllipse(dot);
        }
        return;
    }

    qreal x = kPad;
    paintShellIcon(p, iconOf(m_menu), QRectF(x, cy - kIcon / 2.0, kIcon, kIcon), iconColor);
    x += kIcon + 10;
    // `right` is the free edge: pill and count are placed against it and move it left, and the
    // label is elided to what remains between `x` and `right`. In a 232-wide row that space starts
    // as 34 to 224, and an 18-wide pill cuts it to 206.
    qreal right = box.width() - kPad;

    if (m_signal) {
        const QSizeF ps = pillSize();
        const QRectF pill(right - ps.width(), cy - ps.height() / 2, ps.width(), ps.height());
        p.setPen(Qt::NoPen);
        p.setBrush(sem.warnBg);
        p.drawRoundedRect(pill, 9, 9);
        const TextStyle ts = pillStyle(sem);
        p.setFont(ts.font());
        p.setPen(ts.color);
        p.drawText(pill, Qt::AlignCenter, QString::number(*m_signal));
        right = pill.left();
    }
    const QString count = countText();
    if (!count.isEmpty()) {
        const TextStyle cs = countStyle(sem);
        const qreal w = QFontMetricsF(cs.font()).horizontalAdvance(count);
        drawTextCentredV(p, cs, right - w, cy, count);
        right -= w + 6;
    }
    const TextStyle ls = labelStyle(sem, m_selected);
    const QFontMetricsF fm(ls.font());
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, std::max<qreal>(0, right - x));
    drawTextCentredV(p, ls, x, cy, shown);
}

// --- SideNavGroupHeader ---

SideNavGroupHeader::SideNavGroupHeader(const QString &title, bool wide, std::function<void()> onAdd,
                                       const QString &addTooltip, QWidget *parent)
    : QWidget(parent)
    , m_wide(wide)
{
    setObjectName(QStringLiteral("sideNavGroupHeader"));
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    // `title` and `onAdd` go unused in this form and `m_add` stays null, so callers of
    // `addButton()` must allow for null.
    if (!wide) {
        // A hairline with 8 points around it.
        row->setContentsMargins(8, 8, 8, 8);
        auto *rule = new HRule(this);
        row->addWidget(rule);
        return;
    }
    row->setContentsMargins(8, 20, 2, 4);
    auto *label = new StyledText(title, this);
    label->size(12).weight(500).role(&Sem::faint).maxLines(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    m_add = new GroupAddButton(std::move(onAdd), addTooltip, this);
    row->addWidget(m_add);
}

// --- SideNav ---

SideNav::SideNav(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_go(context.go)
{
    setObjectName(QStringLiteral("sideNav"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sideNavScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(kPad, 12, kPad, kPad);
    m_column->setSpacing(0);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // `context` is captured by reference, which holds because the helper runs within the
    // constructor. The click handler lives on, so it captures `menu` by value and reads
    // `m_current` at the time of the tap.
    auto makeItem = [this, &context](AppMenu menu, QWidget *owner) {
        auto *item = new SideNavItem(menu, menu.label(context.l10n), owner);
        item->setObjectName(QStringLiteral("sideNavItem_") + menu.path().mid(1));
        connect(item, &QAbstractButton::clicked, this, [this, menu] {
            // A tap on the entry already shown emits this and then navigates as well.
            if (menu == m_current)
                Q_EMIT currentChosen();
            if (m_go)
                m_go(QUrl(menu.path()));
        });
        // `item()` looks up by the same value, and `setState` dereferences each slot without a
        // null check, so every menu value needs its entry before the first `setState`.
        m_items[std::size_t(AppMenu::Value(menu))] = item;
        return item;
    };
    for (AppMenu::Value v : AppMenu::all) {
        if (v == AppMenu::settings)
            continue;
        m_column->addWidget(makeItem(v, content));
        m_column->addSpacing(2);
    }
    // Must stay the column's last item: `rebuildSessionList` inserts at `count() - 1`, right
    // before it. Three entries, their gaps and the stretch would make 7 items, and the list would
    // go in at 6.
    m_column->addStretch(1);

    outer->addWidget(new HRule(this));
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(kPad, kPad, kPad, kPad);
    bottomLayout->setSpacing(0);
    bottomLayout->addWidget(makeItem(AppMenu::settings, bottom));
    outer->addWidget(bottom);

    setState(AppMenu::terminal, true, 0, 0);
}

void SideNav::setState(AppMenu menu, bool wide, int waiting, int openTabs)
{
    m_current = menu;
    // Compared before `m_wide` is overwritten. `m_built` makes the first call count as a change
    // even though `m_wide` starts as true.
    const bool wideChanged = wide != m_wide || !m_built;
    m_wide = wide;
    m_built = true;
    setFixedWidth(wide ? wideWidth : narrowWidth);
    for (SideNavItem *item : m_items) {
        const AppMenu m = item->menu();
        const std::optional<int> count = m == AppMenu::terminal ? std::optional<int>(openTabs) : std::nullopt;
        // Waiting work marks the AI entry from 1 up; at 0 there is no signal, so neither pill nor
        // dot is painted. An open-tab count of 0 is passed on and hidden by `countText`.
        const std::optional<int> signal = m == AppMenu::ai && waiting >= 1 ? std::optional<int>(waiting) : std::nullopt;
        item->setState(m == menu, wide, count, signal);
    }
    if (wideChanged)
        rebuildSessionList();
}

void SideNav::setSessionList(SessionListBuilder builder)
{
    m_sessionBuilder = std::move(builder);
    rebuildSessionList();
}

void SideNav::rebuildSessionList()
{
    // Deleting the old list takes it out of the layout and clears the `QPointer`, so
    // `sessionList()` is null if no new one follows. Deleting null does nothing.
    delete m_sessionList.data();
    if (!m_sessionBuilder)
        return;
    m_sessionList = m_sessionBuilder(m_wide);
    if (!m_sessionList)
        return;
    m_sessionList->setObjectName(QStringLiteral("openSessionsList"));
    // Under the entries, above the stretch.
    m_column->insertWidget(m_column->count() - 1, m_sessionList);
}

} // namespace vt
