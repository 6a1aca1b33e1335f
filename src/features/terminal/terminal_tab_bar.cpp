/*
 * Draws the terminal's tabs in a scrolling row with a new-tab button, and handles their selection,
 * closing, renaming and dragging. Each workspace change runs the strip's sync, which matches tab
 * widgets to workspace tabs, picks a shared squeezed width, refreshes each tab and ends in
 * relayout, which places them. Progress changes take a shorter path that touches the progress bars
 * and underlines alone. Mouse events start in a tab and go to the strip, which changes the
 * workspace or keeps the drag state that relayout reads.
 */
#include "features/terminal/terminal_tab_bar.h"

#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/mcp/mcp_hub.h"
#include "app/shell/shell_state.h"
#include "app/terminal/pane_status.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/shell/shell_icons.h"
#include "features/terminal/close_question.h"
#include "features/terminal/grade_top_line.h"
#include "features/terminal/pane_status_dot.h"
#include "features/terminal/paste_road.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/plain_tool_tip.h"
#include "ui/theme/fonts.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vt {

// The category under which a failed tab close is logged.
Q_LOGGING_CATEGORY(lcTabStrip, "vt.features.tab_strip")

namespace {

TextStyle uiText(qreal size, int weight = 400)
{
    TextStyle style;
    style.families = fonts::uiFamilies();
    style.size = size;
    style.weight = weight;
    return style;
}

// Counts UTF-16 units like the stored name, but takes back a whole character when the cut would
// fall between the halves of a surrogate pair (half an emoji cannot be stored).
class NameLimit final : public QValidator
{
public:
    using QValidator::QValidator;

    // Shortens the text in place and returns Acceptable in every case, so a paste that is too long
    // is trimmed instead of refused. The cursor moves to where the cut began.
    State validate(QString &input, int &pos) const override
    {
        const int limit = TerminalTabStrip::Tab::nameLimit;
        if (input.size() <= limit)
            return Acceptable;
        // What was just typed or pasted ends at the cursor: that is what gives way.
        int excess = int(input.size()) - limit;
        // The cut ends at the cursor when enough text lies before it. With a limit of 10, 12 units
        // and the cursor at 5, excess is 2 and start is 3: units 3 and 4 go. The clamp keeps the
        // range inside the text when the cursor is nearer the start than the excess.
        int start = std::clamp(pos - excess, 0, int(input.size()) - excess);
        if (start > 0 && input.at(start - 1).isHighSurrogate() && input.at(start).isLowSurrogate()) {
            // The cut takes the first half of the pair too, which leaves the text one unit below
            // the limit.
            --start;
            ++excess;
        }
        input.remove(start, excess);
        pos = start;
        return Acceptable;
    }
};

// A tab reads as a button, selected while it is the active one.
class TabAccessible final : public QAccessibleWidget
{
public:
    explicit TabAccessible(QWidget *tab)
        : QAccessibleWidget(tab, QAccessible::Button)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Read from the tab on each query, so the state needs no update of its own when another
        // tab becomes active.
        s.selected = static_cast<TerminalTabStrip::Tab *>(widget())->isActive();
        return s;
    }
};

} // namespace

// ---- Parts of a tab

class TerminalTabStrip::Tab::Name : public QWidget
{
public:
    Name()
    {
        setObjectName(QStringLiteral("tabName"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(TerminalTabStrip::listHeight);
    }
    // Sync calls this for every tab on each workspace change; the early return spares the layout
    // and the repaint when nothing differs.
    void set(const QString &text, bool active)
    {
        if (text == m_text && active == m_active)
            return;
        m_text = text;
        m_active = active;
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        return {int(std::ceil(QFontMetricsF(uiText(13).font()).horizontalAdvance(m_text))), listHeight};
    }
    // Lets the layout shrink the name to 12 pixels on a squeezed tab; painting passes the real
    // width along as the room for the text.
    QSize minimumSizeHint() const override { return {12, listHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const Sem &sem = Tokens::c(this);
        drawTextLine(p, uiText(13, m_active ? 500 : 400).withColor(m_active ? sem.text : sem.textSub), 0,
                     height() / 2.0, m_text, width());
    }

private:
    QString m_text;
    bool m_active = false;
};

// The editor that takes the name's place during a rename. Enter and a lost focus commit, Escape
// discards, and each ends in the tab's finishRename, which ignores a second call.
class TerminalTabStrip::Tab::NameField : public QLineEdit
{
public:
    explicit NameField(Tab &tab)
        : m_tab(tab)
    {
        setObjectName(QStringLiteral("tabNameField"));
        setValidator(new NameLimit(this));
        setFont(uiText(13).font());
        setFixedHeight(22);
        setFrame(false);
        setTextMargins(4, 0, 4, 0);
        connect(this, &QLineEdit::returnPressed, this, [this] { m_tab.finishRename(true); });
        // Each change of the text resizes the field and lays the strip out again, so the tab grows
        // and shrinks while typing.
        connect(this, &QLineEdit::textChanged, this, [this] { m_tab.fitField(); });
    }

    // Colours of the theme where the field is now.
    void follow()
    {
        const Sem &sem = Tokens::c(this);
        QPalette palette = this->palette();
        // The base stays clear because paintEvent has already drawn a rounded ground of its own,
        // which an opaque base would cover.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, sem.text);
        palette.setColor(QPalette::Highlight, sem.accentBg);
        palette.setColor(QPalette::HighlightedText, sem.text);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        {
            // This painter lives in a block of its own so that it ends before QLineEdit opens
            // another on the same widget; two painters cannot be active on one widget.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const Sem &sem = Tokens::c(this);
            p.setPen(QPen(sem.accent, 1));
            p.setBrush(sem.bg);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        QLineEdit::paintEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Handled here and not passed on, so Escape ends the rename without also reaching the
        // widgets around the field. With a modifier held it is an ordinary key.
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            m_tab.finishRename(false);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        // The field's own menu and a switch to another window leave the rename under way.
        if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
            m_tab.finishRename(true);
    }

private:
    Tab &m_tab;
};

// The small timer and "12분" of the agent's approved work left on the pane's host.
class TerminalTabStrip::Tab::Minutes : public QWidget
{
public:
    Minutes()
    {
        setObjectName(QStringLiteral("tabMinutes"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // A 12-pixel icon, a 2-pixel gap and the text rounded up: a text of 27.3 pixels gives 42.
        // paintEvent starts the text at 14 to match.
        return {12 + 2 + int(std::ceil(QFontMetricsF(uiText(11, 600).font()).horizontalAdvance(m_text))), listHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Sem &sem = Tokens::c(this);
        paintShellIcon(p, ShellIcon::timer, QRectF(0, height() / 2.0 - 6, 12, 12), sem.ai);
        drawTextLine(p, uiText(11, 600).withColor(sem.ai), 14, height() / 2.0, m_text);
    }

private:
    QString m_text;
};

// The mark of a tab that an agent opened. Unlike the name and the minutes it is not transparent to
// the mouse, because it has a tooltip; its presses are ignored so that the tab below receives
// them.
class TerminalTabStrip::Tab::AiMark : public QWidget
{
public:
    AiMark()
    {
        setObjectName(QStringLiteral("tabAiMark"));
        setAccessibleName(QStringLiteral("◆"));
    }
    QSize sizeHint() const override
    {
        return {int(std::ceil(QFontMetricsF(uiText(12, 700).font()).horizontalAdvance(QStringLiteral("◆")))),
                    listHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawTextLine(p, uiText(12, 700).withColor(Tokens::c(this).ai), 0, height() / 2.0, QStringLiteral("◆"));
    }
    void mousePressEvent(QMouseEvent *e) override { e->ignore(); }
};

class TerminalTabStrip::Tab::NewsDot : public QWidget
{
public:
    static constexpr int size = 6;
    NewsDot()
    {
        setObjectName(QStringLiteral("tabNews"));
        setFixedSize(size, size);
    }
    void set(bool bell)
    {
        m_bell = bell;
        update();
    }
    // The warning colour for a bell, the accent colour for other news. Painting and the tab's
    // newsColor both use it, so they cannot disagree.
    QColor color() const { return m_bell ? Tokens::c(this).warn : Tokens::c(this).accent; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color());
        p.drawEllipse(QRectF(rect()));
    }
    // Presses pass to the tab; only the tooltip is the dot's own.
    void mousePressEvent(QMouseEvent *e) override { e->ignore(); }

private:
    bool m_bell = false;
};

// Who holds the pane's input: only a mark on a squeezed tab, else an 18-pixel chip.
class TerminalTabStrip::Tab::Owner : public QWidget
{
public:
    static constexpr int chipHeight = 18;
    Owner()
    {
        setObjectName(QStringLiteral("tabOwner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The typing text is added for an agent only. The comparison uses the finished text, so a
    // change of label or language repaints as well, and an unchanged state costs nothing.
    void set(const OwnerLabel &label, bool typing, const QString &typingText, bool markOnly)
    {
        const QString text = label.isAi && typing ? label.text % QStringLiteral(" · ") % typingText : label.text;
        if (text == m_text && label.isAi == m_ai && typing == m_typing && markOnly == m_markOnly)
            return;
        m_text = text;
        m_ai = label.isAi;
        m_typing = typing;
        m_markOnly = markOnly;
        updateGeometry();
        update();
    }
    // Gives what is on the screen: a squeezed tab shows a bare mark, so the result is empty
    // although m_text still holds the label.
    QString text() const { return m_markOnly ? QString() : m_text; }
    bool markOnly() const { return m_markOnly; }
    QSize sizeHint() const override
    {
        if (m_markOnly)
            return {10, listHeight};
        const qreal textWidth = QFontMetricsF(chipText().font()).horizontalAdvance(m_text);
        // Seven pixels of padding at each end, and for a person also a 12-pixel icon with a
        // 3-pixel gap. A text of 20.2 pixels rounds up to 21 and gives 35 for an agent, 50 for a
        // person.
        return {int(std::ceil(textWidth)) + (m_ai ? 14 : 14 + 12 + 3), listHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Sem &sem = Tokens::c(this);
        const qreal mid = height() / 2.0;
        if (m_markOnly) {
            if (m_ai)
                drawTextLine(p, uiText(10, 700).withColor(sem.ai), 0, mid, QStringLiteral("◆"));
            else
                paintShellIcon(p, ShellIcon::person, QRectF(0, mid - 5, 10, 10), sem.muted);
            return;
        }
        // An agent's chip is a tint of the agent colour, stronger while it types; a person's uses
        // the plain fill as it is.
        QColor back = m_ai ? sem.ai : sem.fill;
        if (m_ai)
            back.setAlphaF(m_typing ? 0.30f : 0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        const QRectF chip(0, mid - chipHeight / 2.0, width(), chipHeight);
        p.drawRoundedRect(chip, chipHeight / 2.0, chipHeight / 2.0);
        qreal x = 7;
        if (!m_ai) {
            paintShellIcon(p, ShellIcon::person, QRectF(x, mid - 6, 12, 12), sem.textSub);
            x += 15;
        }
        // For a person x is 22 by now. In a chip 50 pixels wide that leaves 23 for a text of 21,
        // so rounding does not cut it.
        drawTextLine(p, chipText().withColor(m_ai ? sem.ai : sem.textSub), x, mid, m_text, width() - x - 5);
    }

private:
    static TextStyle chipText() { return uiText(11, 500); }

    QString m_text;
    bool m_ai = false;
    bool m_typing = false;
    bool m_markOnly = false;
};

// Keeps its place on every tab with a width of its own; its icon shows only on the active tab.
class TerminalTabStrip::Tab::CloseButton : public QAbstractButton
{
public:
    static constexpr int size = 22;
    explicit CloseButton(const QString &tooltip)
    {
        setObjectName(QStringLiteral("tabClose"));
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        // A click must not take the keyboard from the pane.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }
    // Changes the drawing alone. The button keeps its place in the layout, so a tab's width does
    // not jump when it becomes active.
    void setShown(bool shown)
    {
        m_shown = shown;
        update();
    }
    qreal iconAlpha() const { return m_shown ? 1 : 0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_shown)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Sem &sem = Tokens::c(this);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(sem.hover);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        paintShellIcon(p, ShellIcon::close, QRectF(5, 5, 12, 12), sem.muted);
    }

private:
    bool m_shown = false;
};

// The line along the bottom of the active tab. It is in no layout: the tab's resizeEvent places it
// on the same rectangle as the progress bar, and syncProgress shows one or the other.
class TerminalTabStrip::Tab::Underline : public QWidget
{
public:
    static constexpr int inset = 8;
    static constexpr int thickness = 2;
    explicit Underline(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("activeUnderline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Tokens::c(this).accent);
        p.drawRoundedRect(QRectF(rect()), thickness / 2.0, thickness / 2.0);
    }
};

// The progress of a program in the tab's panes along its bottom edge: the part done over a faint
// track, in the accent colour, the danger colour on an error and the warning colour while paused;
// busy without a value, a segment that sweeps across, moving only while the bar shows. Repaints
// only on a change or a frame of the sweep.
class TerminalTabStrip::Tab::Progress : public QWidget
{
public:
    static constexpr int sweepMs = 1200; // one pass of the busy segment
    static constexpr int frameMs = 33;   // about 30 frames a second: plenty for a 2-pixel line
    static constexpr qreal segmentShare = 0.3;
    static constexpr qreal trackAlpha = 0.25;

    Progress(const AppLocalizations &l10n, QWidget *parent)
        : QWidget(parent)
        , m_l10n(l10n)
    {
        setObjectName(QStringLiteral("tabProgress"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_frames.setInterval(frameMs);
        // A frame merely asks for a repaint. The segment's position comes from the elapsed time,
        // so a late frame skips ahead and does not slow the sweep.
        connect(&m_frames, &QTimer::timeout, this, [this] { update(); });
        hide();
    }
    // Visibility must be set before follow, which starts the timer only for a visible bar. The
    // accessibility event is sent only while something listens and the bar is shown.
    void set(const ProgramProgress &progress)
    {
        if (progress == m_progress)
            return;
        m_progress = progress;
        setAccessibleName(label());
        setVisible(progress.isShown());
        follow();
        if (progress.isShown() && QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(this, progress.percent);
            QAccessible::updateAccessibility(&changed);
        }
        update();
    }
    const ProgramProgress &progress() const { return m_progress; }
    bool moves() const { return m_frames.isActive(); }
    QColor color() const
    {
        const Sem &sem = Tokens::c(this);
        switch (m_progress.state) {
        case ProgressState::error:
            return sem.danger;
        case ProgressState::paused:
            return sem.warn;
        // Covers the normal and the busy state.
        default:
            return sem.accent;
        }
    }

protected:
    void showEvent(QShowEvent *e) override
    {
        QWidget::showEvent(e);
        // A busy state that was set while the window was hidden could not start the timer; it
        // starts here.
        follow();
    }
    // Also a minimised window's: the sweep stops until it shows again.
    void hideEvent(QHideEvent *e) override
    {
        QWidget::hideEvent(e);
        m_frames.stop();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF bar(rect());
        const qreal radius = bar.height() / 2;
        QColor track = color();
        track.setAlphaF(float(trackAlpha));
        p.setBrush(track);
        p.drawRoundedRect(bar, radius, radius);
        p.setBrush(color());
        if (m_progress.state == ProgressState::indeterminate) {
            const qreal segment = bar.width() * segmentShare;
            // The place within a pass, from 0 to 1: after 3000 ms the remainder is 600 of 1200, so
            // 0.5. On a bar 100 pixels wide the 30-pixel segment then starts at -30 + 0.5 * 130 =
            // 35. It begins and ends a pass fully outside the bar, so the jump back is not seen.
            const qreal phase = m_sweep.isValid() ? qreal(m_sweep.elapsed() % sweepMs) / sweepMs : 0;
            p.setClipRect(bar);
            p.drawRoundedRect(QRectF(-segment + phase * (bar.width() + segment), 0, segment, bar.height()), radius,
                              radius);
        } else if (m_progress.percent > 0) {
            // The filled part in proportion: 40 percent of a 150-pixel bar is 60 pixels. At 0
            // percent the track alone is drawn.
            p.drawRoundedRect(QRectF(0, 0, bar.width() * m_progress.percent / 100, bar.height()), radius, radius);
        }
    }

private:
    // The spoken form of the state, since error and paused otherwise differ from normal by colour
    // alone. Without progress it is empty.
    QString label() const
    {
        switch (m_progress.state) {
        case ProgressState::none:
            return {};
        case ProgressState::normal:
            return m_l10n.tabProgress(m_progress.percent);
        case ProgressState::error:
            return m_l10n.tabProgressError(m_progress.percent);
        case ProgressState::indeterminate:
            return m_l10n.tabProgressBusy();
        case ProgressState::paused:
            return m_l10n.tabProgressPaused(m_progress.percent);
        }
        return {};
    }
    // The sweep's frames run only while a busy bar is on the screen.
    void follow()
    {
        const bool sweep = m_progress.state == ProgressState::indeterminate && isVisible();
        // The clock starts only when the timer was idle. Both set and showEvent call this, and a
        // restart on each call would throw the segment back to the start.
        if (sweep && !m_frames.isActive()) {
            m_sweep.start();
            m_frames.start();
        } else if (!sweep) {
            m_frames.stop();
        }
    }

    const AppLocalizations &m_l10n;
    ProgramProgress m_progress;
    QTimer m_frames;
    QElapsedTimer m_sweep;
};

namespace {

// A tab's progress reads as a progress bar with its value; busy, as one without a range.
class ProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressAccessible(TerminalTabStrip::Tab::Progress *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
        , m_bar(bar)
    {
    }
    // Qt asks for the value interface through this call; without the answer here a screen reader
    // would find a progress bar with no value.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return m_bar->progress().percent; }
    // The value belongs to the running program, so assistive tools can read it but not set it.
    void setCurrentValue(const QVariant &) override {}
    // While busy both ends of the range are 0, which marks it as having no range.
    QVariant maximumValue() const override { return busy() ? 0 : 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    bool busy() const { return m_bar->progress().state == ProgressState::indeterminate; }

    TerminalTabStrip::Tab::Progress *m_bar;
};

// Called by Qt for objects that need an accessible interface, so it must return null for those it
// does not know and leave them to others. The progress bar is matched with dynamic_cast because it
// has no Q_OBJECT of its own for qobject_cast to use.
QAccessibleInterface *tabAccessibleFactory(const QString &, QObject *object)
{
    if (auto *tab = qobject_cast<TerminalTabStrip::Tab *>(object))
        return new TabAccessible(tab);
    if (auto *bar = dynamic_cast<TerminalTabStrip::Tab::Progress *>(object))
        return new ProgressAccessible(bar);
    return nullptr;
}

} // namespace

// Fades the tab towards the bar's ground: the tab as if drawn at its opacity. (An opacity effect
// would also do, but it moves children drawn through `QWidget::render`.)
class TerminalTabStrip::Tab::Veil : public QWidget
{
public:
    explicit Veil(Tab &owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor veil = Tokens::c(this).bg;
        // The veil covers what the opacity leaves out: at an opacity of 0.6 the ground colour is
        // laid over the tab at 0.4.
        veil.setAlphaF(float(1 - m_owner.m_opacity));
        QPainter(this).fillRect(rect(), veil);
    }

private:
    Tab &m_owner;
};

// ---- Tab

TerminalTabStrip::Tab::Tab(TerminalTabStrip &strip, std::shared_ptr<TerminalTab> tab)
    : m_strip(strip)
    , m_tab(std::move(tab))
{
    // The factory serves the whole process, so the first tab installs it and later tabs skip this.
    static const bool accessible = [] {
        QAccessible::installFactory(tabAccessibleFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("terminalTab"));
    setFixedHeight(listHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const AppLocalizations &l10n = m_strip.m_context.l10n;

    m_body = new QWidget;
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);
    m_dot = new PaneStatusDot(nullptr, 7);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_aiMark = new AiMark;
    m_aiMark->setToolTip(l10n.tabAiOpened());
    row->addWidget(m_aiMark);
    m_minutesView = new Minutes;
    row->addWidget(m_minutesView);
    m_name = new Name;
    row->addWidget(m_name, 1);
    // The field sits beside the name in the row, and one of the two is hidden at a time, so a
    // rename needs no change to the layout.
    m_field = new NameField(*this);
    m_field->setAccessibleName(l10n.tabRenameField(QString()));
    m_field->hide();
    row->addWidget(m_field);
    m_news = new NewsDot;
    m_news->setToolTip(l10n.tabNews());
    row->addWidget(m_news, 0, Qt::AlignVCenter);
    m_owner = new Owner;
    row->addWidget(m_owner);
    m_close = new CloseButton(platformKeys(l10n.tabClose()));
    // The middle click goes through this button as well, so both ways of closing share one path
    // and one error message.
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        detach(closeTabAsking(this, m_strip.m_workspace, m_tab), lcTabStrip(), QStringLiteral("탭 닫기 실패: "));
    });
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    m_grade = new GradeTopLine(m_tab->active ? m_tab->active->grade() : ServerGrade::production, m_body, 6, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_grade);
    // The underline, the progress bar and the veil lie over the tab and belong to no layout;
    // resizeEvent gives them their places and their stacking order.
    m_underline = new Underline(this);
    m_underline->hide();
    m_progress = new Progress(l10n, this);
    m_veil = new Veil(*this);
}

TerminalTabStrip::Tab::~Tab() = default;

// A name given to the tab wins over the title of its active pane; without either the result is
// empty.
QString TerminalTabStrip::Tab::shownName() const
{
    if (m_tab->name)
        return *m_tab->name;
    return m_tab->active ? paneTitle(*m_tab->active, m_strip.m_context.l10n) : QString();
}

QLineEdit *TerminalTabStrip::Tab::nameField() const
{
    return m_field;
}

QAbstractButton *TerminalTabStrip::Tab::closeButton() const
{
    // This and the getters below test isHidden, not isVisible: a part counts as present when it
    // was not hidden itself, even while the whole strip is off the screen.
    return m_close->isHidden() ? nullptr : m_close;
}

std::optional<QColor> TerminalTabStrip::Tab::newsColor() const
{
    if (m_news->isHidden())
        return std::nullopt;
    return m_news->color();
}

QWidget *TerminalTabStrip::Tab::aiMark() const
{
    return m_aiMark->isHidden() ? nullptr : m_aiMark;
}

std::optional<qint64> TerminalTabStrip::Tab::minutesLeft() const
{
    // A squeezed tab hides the minutes while m_minutes keeps its value, so the view decides the
    // answer.
    return m_minutesView->isHidden() ? std::nullopt : m_minutes;
}

QString TerminalTabStrip::Tab::ownerText() const
{
    return m_owner->text();
}

bool TerminalTabStrip::Tab::ownerMarkOnly() const
{
    return m_owner->markOnly();
}

bool TerminalTabStrip::Tab::hasUnderline() const
{
    return !m_underline->isHidden();
}

QWidget *TerminalTabStrip::Tab::progressBar() const
{
    return m_progress;
}

std::optional<ProgramProgress> TerminalTabStrip::Tab::shownProgress() const
{
    if (m_progress->isHidden())
        return std::nullopt;
    return m_progress->progress();
}

std::optional<QColor> TerminalTabStrip::Tab::progressColor() const
{
    if (m_progress->isHidden())
        return std::nullopt;
    return m_progress->color();
}

bool TerminalTabStrip::Tab::progressMoves() const
{
    return m_progress->moves();
}

// The whole update for a progress change: no relayout and no other part. It reads m_active, which
// is why sync sets that first.
void TerminalTabStrip::Tab::syncProgress()
{
    const ProgramProgress progress = m_tab->progress();
    m_progress->set(progress);
    // The bar takes the underline's place; the active tab keeps its surface.
    m_underline->setVisible(m_active && !progress.isShown());
}

// Brings every part of the tab up to date with its workspace tab. An empty fixedWidth means the
// tab takes its own width; a value means it is squeezed, which also drops the minutes and the
// close button and reduces the owner to a mark.
void TerminalTabStrip::Tab::sync(bool active, std::optional<int> fixedWidth)
{
    m_active = active;
    m_fixedWidth = fixedWidth;
    const AppLocalizations &l10n = m_strip.m_context.l10n;
    PaneLeaf *pane = m_tab->active.get();
    TerminalSession *session = pane ? pane->session.get() : nullptr;
    m_dot->setSession(session);
    // A tab without a session fades just like one whose session has ended.
    const bool live = session && session->state() != SessionState::ended;
    m_opacity = live ? 1 : endedOpacity;
    m_veil->setVisible(!live);
    m_veil->update();
    if (pane)
        m_grade->setGrade(pane->grade());

    const std::optional<QString> opener = pane ? pane->openedByAi : std::nullopt;
    m_aiMark->setVisible(opener.has_value());
    // Cleared on each run, or the minutes of finished work would stay on the tab.
    m_minutes.reset();
    if (opener && m_strip.m_board) {
        // A pane without a host id counts as this machine. The first active request that comes
        // from the opening agent and covers the host supplies the minutes; later ones are not
        // looked at.
        const QString host = pane->hostId.value_or(QStringLiteral("local"));
        for (const WorkRequest *request : m_strip.m_board->active())
            if (request->aiClientId == *opener && request->covers(host)) {
                m_minutes = m_strip.m_board->remainingMinutes(*request);
                break;
            }
    }
    // 78 pixels cannot hold the minutes beside the name: a squeezed tab keeps the "◆" only.
    m_minutesView->setVisible(m_minutes.has_value() && !fixedWidth);
    if (m_minutes)
        m_minutesView->set(l10n.workTabLeft(*m_minutes));

    const QString name = shownName();
    m_name->set(name, active);
    m_name->setVisible(!m_renaming);
    m_field->setVisible(m_renaming);
    setAccessibleName(name);

    // The active tab shows no dot, whatever its flags say. News, a bell or an ended session bring
    // it up on the others, and a bell alone decides its colour.
    m_news->setVisible(!active && (m_tab->hasNews || m_tab->hasBell || m_tab->hasEnded));
    m_news->set(m_tab->hasBell);

    if (pane) {
        const OwnerLabel owner = inputOwnerLabel(*pane, m_strip.m_ais, l10n);
        // Typing is judged against the time of this sync, and the strip's calls pass through here
        // on each workspace or board change.
        const bool typing = owner.isAi && aiJustTyped(*pane, m_strip.m_workspace.clock().now());
        m_owner->set(owner, typing, l10n.tabAiTyping(), fixedWidth.has_value());
    }
    m_owner->setVisible(pane != nullptr);

    // A squeezed tab spends its width on the name.
    m_body->layout()->setContentsMargins(fixedWidth ? 6 : 10, 0, fixedWidth ? 5 : 4, 0);
    m_body->layout()->setSpacing(fixedWidth ? 3 : 6);
    m_close->setVisible(!fixedWidth);
    m_close->setShown(active);
    syncProgress();
    if (fixedWidth)
        setFixedWidth(*fixedWidth);
    else {
        // setFixedWidth sets both the minimum and the maximum, so both must be released, or the
        // tab would keep its old squeezed width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

QString TerminalTabStrip::Tab::toolTipText() const
{
    // A squeezed tab's name is often cut short.
    return withWhereabouts(m_fixedWidth ? shownName() : QString(), m_tab->active.get(), m_strip.m_context.l10n);
}

bool TerminalTabStrip::Tab::event(QEvent *e)
{
    // The text is put together when the tooltip is asked for, so it matches the pane at that
    // moment. Returning true keeps QWidget's own tooltip handling out.
    if (e->type() == QEvent::ToolTip) {
        showPlainToolTip(*static_cast<QHelpEvent *>(e), this, toolTipText());
        return true;
    }
    return QWidget::event(e);
}

QSize TerminalTabStrip::Tab::sizeHint() const
{
    // The width the row of parts asks for. The strip uses it wherever a tab has no fixed width, so
    // a change in any part moves the tabs after it.
    return {m_body->sizeHint().width(), listHeight};
}

// Draws the tab's ground alone; the parts in the row draw themselves on top. An inactive tab has
// no ground until the mouse is over it.
void TerminalTabStrip::Tab::paintEvent(QPaintEvent *)
{
    // A dragged tab is drawn without its own surface.
    if (m_dragged)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Sem &sem = Tokens::c(this);
    if (!m_active) {
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(sem.hover);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        return;
    }
    p.setPen(QPen(sem.line, 1));
    p.setBrush(sem.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void TerminalTabStrip::Tab::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A 2-pixel strip at the bottom, 8 pixels in from each side: a tab 120 wide gives 104. The
    // lower bound of 0 covers tabs narrower than the two insets.
    const QRect bottom(Underline::inset, height() - Underline::thickness, std::max(0, width() - 2 * Underline::inset),
                       Underline::thickness);
    m_underline->setGeometry(bottom);
    m_underline->raise();
    m_progress->setGeometry(bottom);
    m_progress->raise();
    m_veil->setGeometry(rect());
    // Raised last, so that it fades the underline and the progress bar along with the rest.
    m_veil->raise();
}

// A press only records where and when it happened; the release decides whether it was a click, a
// drop or nothing. The middle button has a flag of its own, so it cannot start a drag.
void TerminalTabStrip::Tab::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton) {
        m_middlePressed = true;
        return;
    }
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_pressAt = e->position().toPoint();
    // The second press of a double-click comes after the first one selected the tab: what counts
    // is whether it was active before the first.
    const bool second = m_lastPress && e->timestamp() - *m_lastPress < ulong(QApplication::doubleClickInterval());
    // If the first press selected the tab, m_active is already true by the second one, so the
    // older answer is kept. With an interval of 400 ms, presses at 1000 and 1250 belong together.
    if (!second)
        m_activeAtPress = m_active;
    m_lastPress = e->timestamp();
}

void TerminalTabStrip::Tab::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressAt || !(e->buttons() & Qt::LeftButton) || m_renaming)
        return;
    if (!m_dragged) {
        // Small movements stay a click. With a start distance of 10, moving 6 across and 4 down is
        // enough to begin a drag.
        if ((e->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // The strip marks the tab as dragged, so later moves skip this branch. The press position
        // goes along so the tab stays under the pointer at the point where it was grabbed.
        m_strip.dragStarted(this, m_pressAt->x());
    }
    // A global position is used because the tab moves with the pointer, which makes its own
    // coordinates shift during the drag.
    m_strip.dragMoved(this, int(e->globalPosition().x()));
}

void TerminalTabStrip::Tab::mouseReleaseEvent(QMouseEvent *e)
{
    // A middle click closes the tab, as in browsers: the close button's way, asking first.
    if (e->button() == Qt::MiddleButton) {
        // The flag is cleared whatever follows, so a release outside the tab cancels the close and
        // leaves nothing behind for the next one.
        if (std::exchange(m_middlePressed, false) && rect().contains(e->position().toPoint()) && !m_renaming)
            m_close->click();
        return;
    }
    if (e->button() != Qt::LeftButton || !m_pressAt)
        return;
    // Cleared before the strip is told, so a press counts for one click or one drop.
    m_pressAt.reset();
    if (m_dragged)
        m_strip.dropped(this);
    else if (rect().contains(e->position().toPoint()))
        m_strip.clicked(this);
}

// Qt sends this in place of the second press, so it has to record the position and time that
// mousePressEvent would have recorded. Both tests matter: the tab must have been active before the
// pair began and still be active now.
void TerminalTabStrip::Tab::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The second press of the pair; only a tab that was already active before the first renames.
    m_pressAt = e->position().toPoint();
    m_lastPress = e->timestamp();
    if (m_activeAtPress && m_active && !m_renaming)
        startRename();
}

// Fills and selects the text before the field replaces the name. The starting text is the shown
// name, which may be the pane's title when the tab has no name of its own.
void TerminalTabStrip::Tab::startRename()
{
    m_field->follow();
    m_field->setText(shownName());
    m_field->selectAll();
    m_field->setAccessibleName(m_strip.m_context.l10n.tabRenameField(shownName()));
    m_renaming = true;
    m_name->hide();
    m_field->show();
    fitField();
    // The focus is taken once the current mouse event is done. By then the rename may be over or
    // the tab gone, hence the guarded pointer and the visibility test.
    QTimer::singleShot(0, m_field, [field = QPointer<QLineEdit>(m_field)] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

// Ends a rename once, whichever of Enter, Escape or a lost focus comes first. The order matters:
// the flag, then the text, then the focus, and only then the switch from field to name and the
// change in the workspace.
void TerminalTabStrip::Tab::finishRename(bool commit)
{
    if (!m_renaming)
        return;
    // Cleared first: moving the focus away from the field would finish again.
    m_renaming = false;
    const QString text = m_field->text();
    // Enter and Escape leave the keyboard with the field; a focus that moved elsewhere stays there.
    // Handed on while the field still shows, so hiding it does not pass the focus along the chain.
    if (m_field->hasFocus())
        Q_EMIT m_strip.renameEnded();
    m_field->hide();
    m_name->show();
    if (commit)
        m_strip.m_workspace.renameTab(m_tab, text);
    // The field and the name differ in width, so the tabs after this one have to move, also after
    // a cancelled rename.
    m_strip.relayout();
}

void TerminalTabStrip::Tab::fitField()
{
    const qreal text = QFontMetricsF(m_field->font()).horizontalAdvance(m_field->text());
    // The text plus 14 pixels, which include the two 4-pixel margins, held between 60 and 180: a
    // text of 100.2 pixels gives 115. A longer text scrolls inside the field.
    m_field->setFixedWidth(std::clamp(int(std::ceil(text)) + 14, 60, 180));
    updateGeometry();
    m_strip.relayout();
}

void TerminalTabStrip::Tab::setDragged(bool dragged)
{
    m_dragged = dragged;
    update();
}

// ---- Strip

struct TerminalTabStrip::Drag {
    // Guarded, because a sync during the drag may delete the tab.
    QPointer<Tab> tab;
    // The tab's index in m_order when the drag began.
    int from = 0;
    // The drop index, counted among the other tabs with the dragged one left out.
    int to = 0;
    // How far inside the tab the pointer took hold.
    int grabX = 0;
    // The tab's wanted left edge in the row's coordinates; relayout clamps it before use.
    int x = 0;
};

// Shares the space evenly, each share including one gap. An empty result means there is room for
// tabs at their own widths. At the lower bound the shares no longer fit, and the row scrolls
// instead of shrinking further.
std::optional<int> TerminalTabStrip::squeezedWidth(double available, int count)
{
    if (count <= 0)
        return std::nullopt;
    const double x = available / count - gap;
    if (x >= widest)
        return std::nullopt;
    return int(std::clamp(x, double(narrowest), double(widest)));
}

TerminalTabStrip::TerminalTabStrip(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_context(context)
    , m_board(context.services.find<WorkBoard>())
    , m_ais(AiDirectory::of(context.services.find<McpHub>()))
{
    setObjectName(QStringLiteral("terminalTabStrip"));
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("terminalTabList"));
    // Not the focus on a click, as a scroll area would take it: the bar's page keeps the keyboard
    // in the pane.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout sizes the row to its content; a resizable widget would be stretched to the viewport
    // instead.
    m_list->setWidgetResizable(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The wheel arrives at the viewport, not at the strip, so it is caught there.
    m_list->viewport()->installEventFilter(this);
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("terminalTabRow"));
    m_row->setAutoFillBackground(false);
    m_list->setWidget(m_row);
    m_plus = new KestrowIconButton(
        shellIcon(ShellIcon::plus), context.l10n.terminalOpenLocal(),
        [this] {
            m_workspace.openLocal();
            if (m_context.go)
                m_context.go(QUrl(QStringLiteral("/terminal")));
        },
        false, plusSize, 16, this);
    m_plus->setObjectName(QStringLiteral("terminalNewTab"));

    connect(&workspace, &TerminalWorkspace::changed, this, &TerminalTabStrip::sync);
    // Progress comes often and changes nothing else: only the bars follow it.
    connect(&workspace, &TerminalWorkspace::progressChanged, this, [this] {
        for (const QPointer<Tab> &tab : m_order)
            if (tab)
                tab->syncProgress();
    });
    // The minutes on the tabs come from the board; without one there is nothing to follow.
    if (m_board)
        connect(m_board, &WorkBoard::changed, this, &TerminalTabStrip::sync);
    // Builds the tabs that the workspace already has, since no change signal will announce them.
    sync();
}

TerminalTabStrip::~TerminalTabStrip() = default;

std::vector<TerminalTabStrip::Tab *> TerminalTabStrip::tabViews() const
{
    std::vector<Tab *> views;
    for (const QPointer<Tab> &tab : m_order)
        if (tab)
            views.push_back(tab);
    return views;
}

// The map is keyed by plain address, so an entry whose workspace tab has expired is treated as
// absent, even though its widget may still exist.
TerminalTabStrip::Tab *TerminalTabStrip::tabView(const TerminalTab *tab) const
{
    const auto it = m_views.find(tab);
    return it == m_views.end() || it->second.first.expired() ? nullptr : it->second.second.data();
}

int TerminalTabStrip::available() const
{
    // The new-tab button and one gap are set aside first. Before the first layout the width can be
    // smaller than those, hence the bound at 0.
    return std::max(0, width() - plusSize - gap);
}

QSize TerminalTabStrip::sizeHint() const
{
    return {contentWidth() + plusSize, listHeight};
}

QSize TerminalTabStrip::minimumSizeHint() const
{
    // Just the button: the tabs can scroll, so they must not stop the window from narrowing.
    return {plusSize, listHeight};
}

// Counts a gap after each tab, the last one included, which keeps the new-tab button apart from
// it. Two tabs of 100 and 78 with a gap of 4 make 186.
int TerminalTabStrip::contentWidth() const
{
    int width = 0;
    for (const QPointer<Tab> &tab : m_order)
        if (tab)
            width += (tab->fixedWidth() ? *tab->fixedWidth() : tab->sizeHint().width()) + gap;
    return width;
}

// Matches the widgets to the workspace's tabs: known tabs keep theirs, new ones get one, and
// widgets without a tab go. The widths are settled afterwards, because they depend on the final
// count.
void TerminalTabStrip::sync()
{
    const auto &tabs = m_workspace.tabs();
    TerminalTab *current = m_workspace.current();
    std::vector<QPointer<Tab>> order;
    for (const auto &tab : tabs) {
        // Indexing creates an empty entry for a new tab. Comparing the locked pointer, not just
        // the key, catches a new tab that was allocated at the address of a deleted one.
        auto &entry = m_views[tab.get()];
        if (entry.first.lock() != tab || !entry.second) {
            if (entry.second)
                entry.second->deleteLater();
            entry = {tab, new Tab(*this, tab)};
            entry.second->setParent(m_row);
            // A widget given a parent through setParent is hidden, so it has to be shown
            // explicitly.
            entry.second->show();
        }
        order.push_back(entry.second);
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        const bool kept = std::any_of(order.begin(), order.end(), [&](const QPointer<Tab> &t) {
            return t == it->second.second && !it->second.first.expired();
        });
        if (kept) {
            ++it;
            continue;
        }
        // Later: the close button being clicked may be this tab's.
        if (Tab *gone = it->second.second) {
            gone->hide();
            gone->deleteLater();
        }
        it = m_views.erase(it);
    }
    m_order = std::move(order);
    // A drag whose tab has left the workspace is dropped here, before relayout would make room for
    // it.
    if (m_drag && (!m_drag->tab || !tabView(m_drag->tab->tab().get())))
        m_drag.reset();

    m_squeezed = squeezedWidth(available(), int(m_order.size()));
    for (const QPointer<Tab> &tab : m_order) {
        const bool active = tab->tab().get() == current;
        // The active tab keeps its own width even when the others are squeezed, so the row can
        // still be wider than the space.
        tab->sync(active, active ? std::nullopt : m_squeezed);
    }
    relayout();
}

// Places the tabs from left to right in the row, then the list and the button in the strip. It
// reads the widths but does not choose between squeezed and own; sync does that.
void TerminalTabStrip::relayout()
{
    const int content = contentWidth();
    m_row->resize(content, listHeight);
    // Where each tab goes; while dragging, the others make room at the drop place.
    std::vector<Tab *> others;
    for (const QPointer<Tab> &tab : m_order)
        if (tab && (!m_drag || tab != m_drag->tab))
            others.push_back(tab);
    int x = 0;
    // Runs one step past the last tab so that the space can also open at the end: with two others
    // and a drop index of 2, it follows both.
    for (std::size_t i = 0; i <= others.size(); ++i) {
        if (m_drag && m_drag->tab && int(i) == m_drag->to)
            x += m_drag->tab->width() + gap;
        if (i == others.size())
            break;
        Tab *tab = others[i];
        const int w = tab->fixedWidth() ? *tab->fixedWidth() : tab->sizeHint().width();
        tab->setGeometry(x, 0, w, listHeight);
        x += w + gap;
    }
    if (m_drag && m_drag->tab) {
        Tab *dragged = m_drag->tab;
        // Keeps the dragged tab inside the row, whatever the pointer does, and above the tabs it
        // passes.
        dragged->move(std::clamp(m_drag->x, 0, std::max(0, content - dragged->width() - gap)), 0);
        dragged->raise();
    }
    const int listWidth = std::min(content, available());
    const int top = (height() - listHeight) / 2;
    // The list is no wider than its tabs, so the button follows right after the last one until the
    // space runs out.
    m_list->setGeometry(0, top, listWidth, listHeight);
    m_plus->setGeometry(listWidth, (height() - plusSize) / 2, plusSize, plusSize);
    updateGeometry();

    // A drag scrolls after the pointer; its drop lays out again.
    if (m_drag)
        return;
    const TerminalTab *current = m_workspace.current();
    Placement placed;
    // Records where the active tab is. Scrolling to it only when this changes means that an
    // unrelated update does not undo the user's own scrolling.
    if (Tab *active = current ? tabView(current) : nullptr)
        placed = {current->id, active->geometry(), listWidth, m_order.size()};
    if (placed.tabId.isEmpty() || placed == m_placed)
        return;
    m_placed = std::move(placed);
    revealLater();
}

void TerminalTabStrip::revealLater()
{
    // Several layouts in one turn of the event loop lead to a single reveal, which then sees the
    // final geometry.
    if (m_revealDue)
        return;
    m_revealDue = true;
    QTimer::singleShot(0, this, [this] {
        m_revealDue = false;
        reveal();
    });
}

void TerminalTabStrip::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Reveals asked for while hidden did nothing.
    revealLater();
}

void TerminalTabStrip::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A full sync is needed only when the squeezed width changes, since the tabs show other parts
    // then; otherwise moving them is enough.
    const std::optional<int> squeezed = squeezedWidth(available(), int(m_order.size()));
    if (squeezed != m_squeezed)
        sync();
    else
        relayout();
}

bool TerminalTabStrip::eventFilter(QObject *watched, QEvent *e)
{
    // A wheel turned up or down scrolls the tabs sideways.
    if (watched == m_list->viewport() && e->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(e);
        const QPoint delta = wheel->angleDelta();
        QScrollBar *bar = m_list->horizontalScrollBar();
        // A sideways turn wins over an up or down one. One common notch is 120 units, which moves
        // the row by 60 pixels, towards the start when the value is positive.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TerminalTabStrip::reveal()
{
    const TerminalTab *current = m_workspace.current();
    Tab *active = current ? tabView(current) : nullptr;
    if (!isVisible() || m_drag || !active)
        return;
    // Its left edge, after the tabs before it at their squeezed or own widths.
    const int target = active->x();
    QScrollBar *bar = m_list->horizontalScrollBar();
    const int offset = bar->value();
    // Scrolls only when the tab is partly out of view. With an offset of 200 and a viewport of
    // 300, a tab at 450 that is 100 wide ends at 550, past 500, so the bar goes to 450 or its
    // maximum.
    if (target < offset || target + active->width() > offset + m_list->viewport()->width())
        bar->setValue(std::clamp(target, 0, bar->maximum()));
}

// Selecting the tab is not enough when another page is open, so the shell is sent to the terminal
// as well.
void TerminalTabStrip::clicked(Tab *tab)
{
    m_workspace.selectTab(tab->tab());
    if (m_context.go)
        m_context.go(QUrl(QStringLiteral("/terminal")));
}

void TerminalTabStrip::dragStarted(Tab *tab, int grabX)
{
    const auto it = std::find(m_order.begin(), m_order.end(), QPointer<Tab>(tab));
    if (it == m_order.end())
        return;
    m_drag = std::make_unique<Drag>();
    m_drag->tab = tab;
    // Both start equal: taking a tab out and putting it back at the same index leaves the order as
    // it was, which dropped treats as no move.
    m_drag->from = m_drag->to = int(it - m_order.begin());
    m_drag->grabX = grabX;
    m_drag->x = tab->x();
    tab->setDragged(true);
}

void TerminalTabStrip::dragMoved(Tab *tab, int globalX)
{
    if (!m_drag || m_drag->tab != tab)
        return;
    // The pointer in row coordinates less the grab point: at 260 with the tab held 40 pixels in,
    // its left edge belongs at 220. Going through the row takes the scroll offset into account.
    m_drag->x = m_row->mapFromGlobal(QPoint(globalX, 0)).x() - m_drag->grabX;
    // The drop place: before the first other tab whose middle lies right of the dragged tab's.
    const int middle = m_drag->x + tab->width() / 2;
    // Adds up the places of the others as if the dragged tab were gone. With two of 100 pixels and
    // a gap of 4, their middles lie at 50 and 154, so a dragged middle of 170 gives a drop index
    // of 2.
    int to = 0;
    int x = 0;
    for (const QPointer<Tab> &other : m_order) {
        if (!other || other == tab)
            continue;
        const int w = other->fixedWidth() ? *other->fixedWidth() : other->sizeHint().width();
        if (middle > x + w / 2)
            ++to;
        x += w + gap;
    }
    m_drag->to = to;
    relayout();
    // Keeps the pointer's place at least 24 pixels from the list's edges where the row allows it,
    // so dragging towards an edge scrolls further tabs into view.
    m_list->ensureVisible(std::clamp(m_drag->x + m_drag->grabX, 0, m_row->width()), listHeight / 2, 24, 0);
}

// Copies both indices and ends the drag before the workspace changes, because the sync that may
// follow would otherwise still lay out around a dragged tab.
void TerminalTabStrip::dropped(Tab *tab)
{
    if (!m_drag || m_drag->tab != tab)
        return;
    const int from = m_drag->from;
    const int to = m_drag->to;
    m_drag.reset();
    tab->setDragged(false);
    if (from != to)
        m_workspace.moveTab(from, to);
    relayout();
}

// ---- Bar

TerminalTabBar::TerminalTabBar(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_state(context.services.find<ShellState>())
{
    setObjectName(QStringLiteral("terminalTabBar"));
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    // The single pixel at the bottom is left for the line that paintEvent draws there.
    row->setContentsMargins(10, 0, 10, 1);
    row->setSpacing(8);
    m_strip = new TerminalTabStrip(workspace, context, this);
    row->addWidget(m_strip, 1, Qt::AlignVCenter);
    // Without a shell state there is no agent panel to switch, and the button is left out.
    if (m_state) {
        m_aiPanel = new KestrowIconButton(
            shellIcon(ShellIcon::agent), context.l10n.tabAiPanelToggle(),
            [this] {
                if (m_state)
                    m_state->toggleAiPanel();
            },
            m_state->aiPanelOpen(), 28, 16);
        m_aiPanel->setObjectName(QStringLiteral("terminalAiPanelToggle"));
        row->addWidget(m_aiPanel, 0, Qt::AlignVCenter);
        // Follows the state and not the click, so the button is also right when the panel is
        // opened or closed elsewhere. With the button as context the connection ends along with
        // it.
        connect(m_state, &ShellState::changed, m_aiPanel, [this] { m_aiPanel->setActive(m_state->aiPanelOpen()); });
    }
}

void TerminalTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Sem &sem = Tokens::c(this);
    p.fillRect(rect(), sem.bg);
    p.fillRect(QRect(0, height() - 1, width(), 1), sem.line);
}

} // namespace vt
