/*
 * Draws a picker field and the popup list it opens. `setContent` gives the field its current
 * label, the options and their chosen flags; a click builds a `TermPickerMenu` from them, and the
 * index the menu emits comes back to the field's `choose`. Inside the menu two kinds of number
 * must not be mixed: an option index points into `m_labels`, a position points into `m_shown`, the
 * options that pass the find text. `m_highlighted` is an option index, `m_top` a position. The
 * number of visible rows is fixed at construction, so filtering never resizes the card.
 */
#include "ui/kit/term_field_picker.h"

#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/popup_card.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vt {

namespace {

constexpr int menuPadding = 4;
constexpr int menuGap = 4;

// The raised look of a menu (elevation 6).
const QList<BoxShadow> &menuShadows()
{
    // One list serves both `popupShadowMargin` and `paintPopupCard`, so the margin round the card
    // is worked out from the same shadows that are painted there.
    static const QList<BoxShadow> shadows{{QColor(0, 0, 0, 0x33), {0, 3}, 5, -1},
                                          {QColor(0, 0, 0, 0x24), {0, 6}, 10, 0},
                                          {QColor(0, 0, 0, 0x1F), {0, 1}, 18, 0}};
    return shadows;
}

TextStyle pickerLabelStyle(const QColor &color, int weight = 400)
{
    return kestrowTextIn(color, 13, false, weight);
}

class PickerAccessible : public QAccessibleWidget
{
public:
    explicit PickerAccessible(TermFieldPickerBase *picker)
        : QAccessibleWidget(picker, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto *picker = static_cast<const TermFieldPickerBase *>(widget());
        if (t == QAccessible::Value)
            return picker->currentLabel();
        // Without a name set by the owner the field is announced by its current label rather than
        // as a nameless button.
        if (t == QAccessible::Name && picker->accessibleName().isEmpty())
            return picker->currentLabel();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *pickerAccessible(const QString &, QObject *object)
{
    if (auto *widget = qobject_cast<TermFieldPickerBase *>(object))
        return new PickerAccessible(widget);
    return nullptr;
}

} // namespace

// --- TermPickerMenu ---

namespace {

// Measuring thousands of labels for the card's width would hold the opening: past this many the
// card takes the widest of the first ones and elides the rest.
constexpr int measuredLabels = 400;
// Limits how far long labels can widen the card. A field that is itself wider still gets a card of
// its own width.
constexpr int widestCard = 480;
// Keeps this many rows, or all if there are fewer, even where neither side of the field has room
// for them.
constexpr int minimumRows = 3;

// Tells text for the find line from commands. Shift+A passes as "A", Ctrl+C is refused, arrow keys
// carry no text and Tab carries a character that does not print.
bool typedText(const QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

// Settles the whole geometry up front: card width from the labels, side and row count from the
// screen, then the window's size and place. The shadow margin comes early because size and
// position both include it.
TermPickerMenu::TermPickerMenu(const QStringList &labels, const QList<bool> &chosen, int highlighted, QWidget *field)
    : QWidget(field, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_labels(labels)
    , m_chosen(chosen)
    , m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("termPickerMenu"));
    preparePopupWindow(this);
    m_margin = popupShadowMargin(this, menuShadows());
    setAttribute(Qt::WA_DeleteOnClose);
    // The press that closes the popup is not replayed to the widget below. Otherwise a click on
    // the field to close its menu would open it again.
    setAttribute(Qt::WA_NoMouseReplay);
    // Without tracking, move events arrive only while a button is held, and the highlight could
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_shown.reserve(m_labels.size());
    for (int i = 0; i < count(); ++i)
        m_shown << i;

    qreal widest = 0;
    // Measured at weight 500, the weight chosen rows are painted with, so a label still fits once
    // it is chosen.
    const QFontMetricsF fm(pickerLabelStyle(Qt::black, 500).font());
    for (int i = 0; i < std::min(count(), measuredLabels); ++i)
        widest = std::max(widest, fm.horizontalAdvance(m_labels[i]));
    // The 24 is the text inset of 12 on both sides. With a field 200 wide and a widest label of
    // 230.4 the card gets 231 + 8 + 24 = 263; a label of 600 is held to 480.
    const int cardW = std::max(field->width(), std::min(widestCard, int(std::ceil(widest)) + 2 * menuPadding + 24));

    // As many rows as the roomier side of the field has room for, below when all fit there.
    const QPoint below = field->mapToGlobal(QPoint(0, field->height() + menuGap));
    const QPoint above = field->mapToGlobal(QPoint(0, -menuGap));
    // With no screen to ask, the room below counts as practically endless. Half the maximum leaves
    // the sums below far from overflow.
    int roomBelow = std::numeric_limits<int>::max() / 2;
    int roomAbove = 0;
    QRect avail;
    if (const QScreen *screen = field->screen()) {
        avail = screen->availableGeometry();
        // `QRect::bottom` is the last row of pixels inside the rectangle, hence the 1.
        roomBelow = avail.bottom() + 1 - below.y();
        roomAbove = above.y() - avail.top();
    }
    // Whole rows that fit into a height. If `rowHeight` were 32, a room of 300 would hold 292 / 32
    // = 9 rows, or 8 with the find line. Too little room can give zero or less, which the clamps
    // below raise to `fewest`.
    const auto rowsIn = [&](int room, bool withFind) {
        return (room - 2 * menuPadding - (withFind ? rowHeight : 0)) / rowHeight;
    };
    const int wanted = std::min(count(), maxRows);
    const int fewest = std::min(count(), minimumRows);
    // Opens below if everything wanted fits there, even when there is more room above; otherwise
    // the roomier side wins, and a tie goes below.
    const bool downward = rowsIn(roomBelow, false) >= wanted || roomBelow >= roomAbove;
    const int room = downward ? roomBelow : roomAbove;
    m_rows = std::clamp(rowsIn(room, false), fewest, wanted);
    // The find line appears only when some options would be out of view. It takes the height of a
    // row, so the rows are then counted a second time with it included.
    m_findable = m_rows < count();
    if (m_findable) {
        m_rows = std::clamp(rowsIn(room, true), fewest, wanted);
        // Qt delivers composed text only to widgets with this attribute, and only the find line
        // can use it.
        setAttribute(Qt::WA_InputMethodEnabled);
    }

    const int cardH = m_rows * rowHeight + (m_findable ? rowHeight : 0) + 2 * menuPadding;
    resize(cardW + 2 * m_margin, cardH + 2 * m_margin);
    // The window is larger than the card by the shadow margin on each side. Taking the margin off
    // again puts the card itself, not the window, at the gap from the field.
    QPoint pos = (downward ? below : QPoint(below.x(), above.y() - cardH)) - QPoint(m_margin, m_margin);
    // Keeps the card on the screen while its shadow may hang over the edge. The inner `max` keeps
    // the upper bound from falling under the lower one, which `std::clamp` requires, when the card
    // is wider than the screen.
    if (avail.isValid())
        pos.setX(
            std::clamp(pos.x(), avail.left() - m_margin, std::max(avail.left(), avail.right() - width() + m_margin)));
    move(pos);
    // Shows the chosen option near the middle: option 20 with 8 rows asks for top 16. `scrollTo`
    // corrects the value near either end of the list.
    if (m_highlighted >= 0)
        scrollTo(int(m_highlighted) - m_rows / 2);
}

QRect TermPickerMenu::card() const
{
    return rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
}

QRect TermPickerMenu::findRect() const
{
    const QRect c = card();
    return m_findable ? QRect(c.left() + menuPadding, c.top() + menuPadding, c.width() - 2 * menuPadding, rowHeight)
                      : QRect();
}

int TermPickerMenu::rowsTop() const
{
    return card().top() + menuPadding + (m_findable ? rowHeight : 0);
}

// Takes an option index and gives an empty rectangle when the option is filtered out or scrolled
// away. A missing option has position -1, which is below any `m_top`. With `m_shown` holding 2, 5,
// 9 and `m_top` 1, option 9 is at position 2 and gets the second row.
QRect TermPickerMenu::rowRect(int index) const
{
    const auto at = m_shown.indexOf(index);
    if (at < m_top || at >= m_top + m_rows)
        return {};
    const QRect c = card();
    return {c.left() + menuPadding, rowsTop() + int(at - m_top) * rowHeight, c.width() - 2 * menuPadding, rowHeight};
}

// The reverse of `rowRect`: a point in the window to an option index, or -1 off the rows. The test
// against `rowsTop` must come before the division, which rounds towards zero and would count a
// point just above the rows as the first row.
int TermPickerMenu::rowAt(const QPoint &pos) const
{
    const QRect c = card();
    if (pos.x() < c.left() + menuPadding || pos.x() >= c.right() - menuPadding || pos.y() < rowsTop())
        return -1;
    const int at = m_top + (pos.y() - rowsTop()) / rowHeight;
    // After filtering there can be fewer options than rows, and the space below the last one
    // belongs to none.
    if (at >= m_top + m_rows || at >= m_shown.size())
        return -1;
    return m_shown[at];
}

void TermPickerMenu::scrollTo(int top)
{
    // The highest top that still fills the view: 20 shown options in 8 rows give 12, and a list
    // shorter than the view gives 0.
    const int last = std::max(0, int(m_shown.size()) - m_rows);
    top = std::clamp(top, 0, last);
    if (top != m_top) {
        m_top = top;
        update();
    }
}

// Takes a position in `m_shown`, not an option index, and clamps it, so the key handler can pass
// values beyond either end.
void TermPickerMenu::highlightShown(int at)
{
    if (m_shown.isEmpty()) {
        m_highlighted = -1;
        update();
        return;
    }
    at = std::clamp(at, 0, int(m_shown.size()) - 1);
    m_highlighted = m_shown[at];
    if (at < m_top)
        scrollTo(at);
    else if (at >= m_top + m_rows)
        scrollTo(at - m_rows + 1);
    update();
}

void TermPickerMenu::setFindText(const QString &text)
{
    if (!m_findable || text == m_find)
        return;
    m_find = text;
    // Filters all labels anew rather than the previous result, so shortening the text brings
    // options back. An empty text is contained in every label and shows them all.
    m_shown.clear();
    for (int i = 0; i < count(); ++i) {
        if (m_labels[i].contains(m_find, Qt::CaseInsensitive))
            m_shown << i;
    }
    // Reset before the highlight moves, because the old top can lie beyond the end of a shorter
    // result.
    m_top = 0;
    // The highlight stays on its option while that is still shown; else the first one found.
    const auto kept = m_shown.indexOf(m_highlighted);
    highlightShown(kept >= 0 ? int(kept) : 0);
    // When a find that matched nothing is cleared, no option is highlighted, so Enter does not
    // pick the first one by accident.
    if (kept < 0 && m_find.isEmpty())
        m_highlighted = -1;
    update();
}

void TermPickerMenu::choose(int index)
{
    // With `WA_DeleteOnClose` the closed widget is deleted later from the event loop, so the
    // signal can still be sent here, and its receivers run after the menu has closed.
    close();
    Q_EMIT chosen(index);
}

void TermPickerMenu::setDanger(int index)
{
    // Holds option indexes, so the colour stays with its option when the list is filtered. In
    // `paintEvent` it takes precedence over the chosen colour.
    m_danger << index;
    update();
}

void TermPickerMenu::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPopupCard(p, this, QRectF(card()), 12, menuShadows());
    if (m_findable) {
        const QRectF find = QRectF(findRect()).adjusted(12, 0, -12, 0);
        const AppLocalizations &l10n = AppLocalizations::of(this);
        // Text still being composed is shown behind the find text but does not filter until it is
        // committed.
        const QString typed = m_find + m_composing;
        if (typed.isEmpty())
            drawTextLine(p, pickerLabelStyle(sem.faint), find.left(), find.center().y(), l10n.pickerFindHint(),
                         find.width());
        else {
            const qreal drawn =
                drawTextLine(p, pickerLabelStyle(sem.text, 500), find.left(), find.center().y(), typed, find.width());
            // The caret stands right after the text and stops at the edge of the find line when
            // the text fills it.
            const qreal x = std::min(find.right(), find.left() + drawn + 1.5);
            p.setPen(QPen(sem.accent, 1.5));
            p.drawLine(QPointF(x, find.center().y() - 8), QPointF(x, find.center().y() + 8));
        }
        p.setPen(QPen(sem.line, 1));
        p.drawLine(QPointF(card().left() + menuPadding, findRect().bottom() + 0.5),
                   QPointF(card().right() - menuPadding, findRect().bottom() + 0.5));
        if (m_shown.isEmpty()) {
            const QRectF none(card().left() + menuPadding + 12, rowsTop(), card().width() - 2 * menuPadding - 24,
                              rowHeight);
            drawTextLine(p, pickerLabelStyle(sem.muted), none.left(), none.center().y(), l10n.pickerFindNone(),
                         none.width());
        }
    }
    const int end = std::min(int(m_shown.size()), m_top + m_rows);
    for (int at = m_top; at < end; ++at) {
        const int i = m_shown[at];
        const QRectF row(rowRect(i));
        if (i == m_highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(sem.hover);
            p.drawRoundedRect(row, 8, 8);
        }
        // `value` gives false past the end of the list, so `m_chosen` may be shorter than the
        // labels.
        const bool chosen = m_chosen.value(i);
        // The wider right inset keeps labels clear of the scroll mark, which is drawn under the
        // same condition.
        const QRectF text = row.adjusted(12, 0, m_rows < m_shown.size() ? -16 : -12, 0);
        const QColor color = m_danger.contains(i) ? sem.danger : chosen ? sem.accent : sem.text;
        drawTextLine(p, pickerLabelStyle(color, chosen ? 500 : 400), text.left(), text.center().y(), m_labels[i],
                     text.width());
    }
    // Where the rows in view lie among all that are shown.
    if (m_rows < m_shown.size()) {
        const qreal track = m_rows * rowHeight;
        // The mark's length is the visible share of the track, but at least 24. A track of 256
        // with 8 of 40 rows gives 51.2, and at top 16 of 32 the mark starts halfway down the
        // remaining 204.8, at 102.4. The enclosing condition keeps the divisor above zero.
        const qreal length = std::max(24.0, track * m_rows / qreal(m_shown.size()));
        const qreal top = rowsTop() + (track - length) * m_top / qreal(m_shown.size() - m_rows);
        p.setPen(Qt::NoPen);
        p.setBrush(sem.lineStrong);
        p.drawRoundedRect(QRectF(card().right() - menuPadding - 5, top + 2, 3, length - 4), 1.5, 1.5);
    }
}

void TermPickerMenu::mouseMoveEvent(QMouseEvent *e)
{
    const int row = rowAt(e->position().toPoint());
    // Off the rows the last highlight stays, so the keyboard can carry on from there.
    if (row != m_highlighted && row >= 0) {
        m_highlighted = row;
        update();
    }
}

void TermPickerMenu::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A release on the padding or the find line hits no row and leaves the menu open.
    const int row = rowAt(e->position().toPoint());
    if (row >= 0)
        choose(row);
}

void TermPickerMenu::wheelEvent(QWheelEvent *e)
{
    // Accepted even when nothing can scroll, so the wheel does not move a view behind the menu.
    e->accept();
    if (m_rows >= m_shown.size())
        return;
    // Three rows a notch, as lists scroll; a touchpad's small steps add up.
    m_wheelRest += e->angleDelta().y();
    // 120 units make one notch. Three steps of 50 add up to 150, which scrolls one notch and keeps
    // 30 for later; the division rounds towards zero, so both directions behave alike.
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    if (notches != 0)
        scrollTo(m_top - 3 * notches);
}

// Works on positions in `m_shown`, with -1 for no highlight: Down then starts at the first option
// and Up at the last. Keys the switch does not consume may become find text, and the rest go to
// the base class.
void TermPickerMenu::keyPressEvent(QKeyEvent *e)
{
    const int n = int(m_shown.size());
    const int at = int(m_shown.indexOf(m_highlighted));
    switch (e->key()) {
    case Qt::Key_Down:
        if (n)
            highlightShown(at < 0 ? 0 : at + 1);
        return;
    case Qt::Key_Up:
        if (n)
            highlightShown(at < 0 ? n - 1 : at - 1);
        return;
    case Qt::Key_PageDown:
        if (n)
            highlightShown(at < 0 ? m_rows - 1 : at + m_rows);
        return;
    case Qt::Key_PageUp:
        if (n)
            highlightShown(at < 0 ? 0 : at - m_rows);
        return;
    case Qt::Key_Home:
        // Home, End and Space serve the list only while the find text is empty. After that Space
        // is typed into the text, so that labels of several words can be found.
        if (!m_findable || m_find.isEmpty()) {
            highlightShown(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (!m_findable || m_find.isEmpty()) {
            highlightShown(n - 1);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (at >= 0)
            choose(m_highlighted);
        return;
    case Qt::Key_Space:
        if (!m_findable || m_find.isEmpty()) {
            if (at >= 0)
                choose(m_highlighted);
            return;
        }
        break;
    case Qt::Key_Escape:
        // The first Escape clears the find text and the next one closes the menu.
        if (!m_find.isEmpty())
            setFindText({});
        else
            close();
        return;
    case Qt::Key_Backspace:
        if (m_findable) {
            // `chopped` must not be asked for more characters than there are, hence 0 on an empty
            // text.
            setFindText(m_find.chopped(std::min<qsizetype>(1, m_find.size())));
            return;
        }
        break;
    default:
        break;
    }
    if (m_findable && typedText(e)) {
        setFindText(m_find + e->text());
        return;
    }
    QWidget::keyPressEvent(e);
}

void TermPickerMenu::inputMethodEvent(QInputMethodEvent *e)
{
    if (!m_findable) {
        QWidget::inputMethodEvent(e);
        return;
    }
    // Each event carries the whole composition so far, so it replaces the old one. A commit
    // normally comes with an empty composition, and its text then joins the find text.
    m_composing = e->preeditString();
    if (!e->commitString().isEmpty())
        setFindText(m_find + e->commitString());
    update();
    e->accept();
}

// Tells the input method where the find line is, so that it can place its window there. Cursor and
// anchor are both at the end: there is no selection, and text is only ever added behind.
QVariant TermPickerMenu::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return m_findable;
    case Qt::ImCursorRectangle:
        return findRect();
    case Qt::ImSurroundingText:
        return m_find;
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return int(m_find.size());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// --- TermFieldPickerBase ---

TermFieldPickerBase::TermFieldPickerBase(QWidget *parent)
    : TapTarget(parent)
{
    ensureAccessible(pickerAccessible);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &TermFieldPickerBase::openMenu);
}

void TermFieldPickerBase::setContent(const QString &label, const QStringList &labels, const QList<bool> &chosen)
{
    // Has to be compared before the members are overwritten. The labels are measured again only
    // when they differ, since that is the costly part, while the chosen flags are taken every
    // time.
    const bool measure = label != m_label || labels != m_labels;
    m_label = label;
    if (labels != m_labels) {
        m_labels = labels;
        const QFontMetricsF fm(pickerLabelStyle(Qt::black).font());
        m_widestLabel = 0;
        for (const QString &l : m_labels)
            m_widestLabel = std::max(m_widestLabel, fm.horizontalAdvance(l));
    }
    m_chosen = chosen;
    if (measure)
        updateGeometry();
    update();
}

// The first chosen option, or -1 when there is none; the menu opens with it highlighted.
int TermFieldPickerBase::selectedIndex() const
{
    return int(m_chosen.indexOf(true));
}

void TermFieldPickerBase::openMenu()
{
    // One menu at a time: a further click while it exists does nothing.
    if (m_menu)
        return;
    m_menu = new TermPickerMenu(m_labels, m_chosen, selectedIndex(), this);
    connect(m_menu, &TermPickerMenu::chosen, this, [this](int index) { choose(index); });
    m_menu->show();
    // The menu handles the keys itself and needs the focus to receive them.
    m_menu->setFocus(Qt::PopupFocusReason);
}

QSize TermFieldPickerBase::sizeHint() const
{
    const QFontMetricsF fm(pickerLabelStyle(Qt::black).font());
    // The current label is included because it need not be one of the options.
    const qreal widest = std::max(m_widestLabel, fm.horizontalAdvance(m_label));
    // Left inset, gap, chevron and right inset add 42: a widest label of 100.2 gives 101 + 42 =
    // 143.
    return {int(std::ceil(widest)) + 12 + 8 + 14 + 8, fieldHeight};
}

QSize TermFieldPickerBase::minimumSizeHint() const
{
    // Leaves 24 for the text, 58 in all, so a tight layout can shrink the field far below its
    // longest label.
    return {12 + 8 + 14 + 24, fieldHeight};
}

void TermFieldPickerBase::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintRoundedBox(p, box, 8, sem.surface, sem.lineStrong, 1);
    paintStateLayer(p, box, 8, sem);
    // The state layer already covers hover and press, and the condition keeps the overlay from
    // being laid on twice.
    if (m_menu && !isHovered() && !isDown()) // the field stays marked while its menu is open
        paintRoundedBox(p, box, 8, sem.hover, QColor());
    const QRectF chevron(box.right() - 8 - 14, box.center().y() - 7, 14, 14);
    paintKitIcon(p, KitIcon::chevron, chevron, sem.muted);
    // The text ends 8 before the chevron: in a field 200 wide the chevron starts at 178, and the
    // label gets 158 from 12 on.
    drawTextLine(p, pickerLabelStyle(sem.text), 12, box.center().y(), m_label, chevron.left() - 8 - 12);
}

} // namespace vt
