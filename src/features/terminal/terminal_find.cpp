/*
 * Finds text in a terminal session, marks the hits, scrolls the view to the current one and offers
 * a bar to drive it. The bar and its field turn typing, keys and clicks into calls on the find
 * object, passing along the session the bar was last given. Those calls update the query, hits and
 * current index, repaint the marks and emit `changed`, which makes the bar refresh itself from
 * that state. The find object holds the state, so the bar can be built late and still show the
 * right query and count.
 */
#include "features/terminal/terminal_find.h"

#include "app/terminal/terminal_session.h"
#include "features/shell/shell_icons.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "platform/terminal/terminal_emulator.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace vt {

// --- TerminalFind ---

TerminalFind::TerminalFind(QObject *parent)
    : QObject(parent)
{
}

TerminalFind::~TerminalFind()
{
    m_marks.clear();
}

TerminalSession *TerminalFind::session() const
{
    return m_session;
}

// Only swaps the pointer. The hits still belong to the old session until `search()` runs, so
// callers do that next.
void TerminalFind::take(TerminalSession *session)
{
    m_session = session;
}

void TerminalFind::open(TerminalSession *session)
{
    // Reopening while the field has the keyboard keeps the pane remembered at the first opening.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != m_field)
        m_returnFocus = focus;
    m_open = true;
    take(session);
    search();
    Q_EMIT changed();
    // Focus waits for the next turn of the event loop, after the slots directly connected to
    // `changed` have run. A `close()` may come in between, hence the second look at `m_open`.
    QTimer::singleShot(0, this, [this] {
        if (m_open && m_field)
            m_field->setFocus(Qt::ShortcutFocusReason);
    });
}

// The query and the case setting stay, so a later `open()` searches for the same text again.
void TerminalFind::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_marks.clear();
    m_hits.clear();
    m_current = -1;
    Q_EMIT changed();
    if (m_returnFocus)
        m_returnFocus->setFocus(Qt::OtherFocusReason);
}

void TerminalFind::setQuery(const QString &text, TerminalSession *session)
{
    m_query = text;
    take(session);
    search();
    Q_EMIT changed();
}

void TerminalFind::toggleCase(TerminalSession *session)
{
    m_caseSensitive = !m_caseSensitive;
    take(session);
    search();
    Q_EMIT changed();
}

// A step within the same session walks the hits already found. A different session is searched
// first, which puts the current hit on its last one, and the step counts from there.
void TerminalFind::move(int delta, TerminalSession *session)
{
    if (session != m_session) {
        take(session);
        search();
    }
    if (!m_hits.empty()) {
        const int n = int(m_hits.size());
        // Wraps at both ends. The extra `+ n` is needed because `%` keeps the sign in C++: with 3
        // hits, stepping -1 from 0 gives -1, then 2, then 2, the last hit.
        m_current = ((m_current + delta) % n + n) % n;
        paint();
    }
    Q_EMIT changed();
}

// Only stores the colours; marks already placed keep theirs until the next `paint()`.
void TerminalFind::setColors(const QColor &hit, const QColor &current)
{
    m_hitColor = hit;
    m_currentColor = current;
}

QString TerminalFind::countText(const AppLocalizations &l10n) const
{
    if (m_query.isEmpty())
        return {};
    if (m_hits.empty())
        return l10n.findNoMatch();
    // The index counts from 0 and the text from 1: after a fresh search with 7 hits the index is 6
    // and the numbers passed are 7 and 7.
    return l10n.findCount(m_current + 1, qint64(m_hits.size()));
}

void TerminalFind::search()
{
    m_hits = m_session ? searchTerminal(m_session->terminal(), m_query, m_caseSensitive) : std::vector<SearchHit>{};
    // Starts at the last hit. Without hits this gives -1, so the index is valid exactly when the
    // list is not empty, which `paint()` relies on.
    m_current = int(m_hits.size()) - 1;
    paint();
}

// Rebuilds the marks from nothing on each search or step. Only a window of hits around the current
// one is marked, which bounds the work when there are very many; near either end the clamps cut
// the window short.
void TerminalFind::paint()
{
    m_marks.clear();
    if (!m_session || m_hits.empty())
        return;
    TerminalController &controller = m_session->controller();
    const TerminalEmulator &buffer = m_session->terminal();
    const int n = int(m_hits.size());
    const int s = std::clamp(m_current - markBefore, 0, n);
    const int e = std::clamp(s + markWindow, 0, n);
    const quint32 other = m_hitColor.rgba();
    for (int i = s; i < e; ++i)
        if (i != m_current)
            m_marks.mark(controller, buffer, m_hits[size_t(i)], other);
    // Marked apart from the loop, so the current hit gets its own colour whatever the window
    // covers.
    const SearchHit &current = m_hits[size_t(m_current)];
    m_marks.mark(controller, buffer, current, m_currentColor.rgba());
    reveal(current.row);
}

// Brings the line to about the middle of the view. Without a view for the session the marks stand
// but nothing scrolls.
void TerminalFind::reveal(int line)
{
    TerminalView *view = viewOf ? viewOf(m_session) : nullptr;
    if (!view)
        return;
    const TerminalEmulator &buffer = m_session->terminal();
    const int lines = buffer.lineCount();
    if (lines <= 0)
        return;
    // In lines: the view's height is the screen's rows, and the largest offset is the scrollback.
    const int visible = buffer.rows();
    const int largest = std::max(0, lines - visible);
    const int top = std::clamp(line - visible / 2, 0, largest);
    view->setScrollOffset(largest - top);
}

// --- TerminalFindField ---

TerminalFindField::TerminalFindField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool TerminalFindField::event(QEvent *e)
{
    // The field's own editing shortcuts must not shadow the page's ⌘ keys.
    if (e->type() == QEvent::ShortcutOverride && (static_cast<QKeyEvent *>(e)->modifiers() & Qt::MetaModifier)) {
        // An accepted override would send the key to the field as typing instead of letting the
        // shortcut fire.
        e->ignore();
        return false;
    }
    return QLineEdit::event(e);
}

void TerminalFindField::keyPressEvent(QKeyEvent *e)
{
    // Keypad Enter carries the keypad modifier; dropping it lets that key step like Return.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods & Qt::MetaModifier) {
        e->ignore();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        if (onStep)
            onStep(mods == Qt::ShiftModifier ? -1 : 1);
        // Accepted even without a handler, so the key does not travel on to the parent widgets.
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (onEscape)
            onEscape();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// --- TerminalFindBar ---

namespace {

QIcon chevronIcon(bool up)
{
    return paintedIcon(
        [up](QPainter &p, const QRectF &box) {
            QPen pen(Qt::black, box.width() * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            const qreal cx = box.center().x();
            const qreal cy = box.center().y();
            const qreal w = box.width() * 0.3;
            const qreal h = box.height() * 0.16;
            // y grows downwards, so -1 puts the tip above the two ends and the chevron points up.
            const qreal dir = up ? -1 : 1;
            QPainterPath path;
            path.moveTo(cx - w, cy - dir * h);
            path.lineTo(cx, cy + dir * h);
            path.lineTo(cx + w, cy - dir * h);
            p.drawPath(path);
        },
        up ? QStringLiteral("vt.find.up") : QStringLiteral("vt.find.down"));
}

QIcon caseIcon()
{
    return paintedIcon(
        [](QPainter &p, const QRectF &box) {
            QFont font = kestrowTextIn(Qt::black, box.height() * 0.78, false, 600).font();
            // A pixel size must be above 0, and a box only 1 high would truncate 0.78 to 0.
            font.setPixelSize(std::max(1, int(box.height() * 0.78)));
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, QStringLiteral("Aa"));
        },
        QStringLiteral("vt.find.case"));
}

} // namespace

// The count in tabular figures, so it does not jitter while stepping.
class TerminalFindBar::Count : public QWidget
{
public:
    explicit Count(QWidget *parent)
        : QWidget(parent)
    {
        // A fixed width keeps the buttons after it in place as the count changes or empties.
        setFixedWidth(64);
    }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_text.isEmpty())
            return;
        QPainter p(this);
        const TextStyle s = kestrowText(this, 13, Tokens::c(this).muted);
        const QFont font = s.font();
        p.setFont(font);
        p.setPen(s.color);
        drawTabular(p, QRectF(rect()), m_text, QFontMetricsF(font));
    }

private:
    QString m_text;
};

TerminalFindBar::TerminalFindBar(TerminalFind &find, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_find(find)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("terminalFindBar"));
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 leaves room for the line that `paintEvent` draws there.
    row->setContentsMargins(12, 0, 10, 1);
    row->setSpacing(4);

    // An empty widget that only holds a place in the layout; the bar's `paintEvent` finds it by
    // name and paints the icon at its geometry.
    auto *icon = new QWidget(this);
    icon->setFixedSize(16, 16);
    icon->setObjectName(QStringLiteral("findIcon"));
    row->addWidget(icon);
    row->addSpacing(6);

    m_field = new TerminalFindField(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setFixedWidth(240);
    m_field->setPlaceholderText(l10n.outputFindHint());
    // Set before the signal is connected, so filling in the existing query starts no search.
    m_field->setText(find.query());
    m_find.setField(m_field);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // `refresh()` may write the query into the field, which signals again; this comparison
        // ends that loop.
        if (text != m_find.query())
            m_find.setQuery(text, m_session);
    });
    m_field->onStep = [this](int delta) { m_find.move(delta, m_session); };
    m_field->onEscape = [this] { m_find.close(); };
    row->addWidget(m_field);

    m_count = new Count(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    row->addWidget(m_count);

    m_previous = new KestrowIconButton(
        chevronIcon(true), platformKeys(l10n.findPreviousTip()), [this] { m_find.move(-1, m_session); }, false, 26, 14, this);
    m_previous->setObjectName(QStringLiteral("findPrevious"));
    row->addWidget(m_previous);
    m_next = new KestrowIconButton(
        chevronIcon(false), l10n.findNextTip(), [this] { m_find.move(1, m_session); }, false, 26, 14, this);
    m_next->setObjectName(QStringLiteral("findNext"));
    row->addWidget(m_next);
    m_case = new KestrowIconButton(
        caseIcon(), l10n.findCaseTip(), [this] { m_find.toggleCase(m_session); }, false, 26, 14, this);
    m_case->setObjectName(QStringLiteral("findCase"));
    row->addWidget(m_case);
    row->addStretch(1);
    m_close = new KestrowIconButton(
        shellIcon(ShellIcon::close), l10n.findCloseTip(), [this] { m_find.close(); }, false, 26, 14, this);
    m_close->setObjectName(QStringLiteral("findClose"));
    row->addWidget(m_close);

    connect(&m_find, &TerminalFind::changed, this, &TerminalFindBar::refresh);
    refresh();
}

// Does not search by itself. The handlers read the session when they run, so the next step, edit
// or case switch moves the search over.
void TerminalFindBar::setSession(TerminalSession *session)
{
    m_session = session;
}

TerminalSession *TerminalFindBar::session() const
{
    return m_session;
}

void TerminalFindBar::refresh()
{
    // Setting the text moves the cursor to the end, so it is left alone when the query came from
    // typing in this field.
    if (m_field->text() != m_find.query())
        m_field->setText(m_find.query());
    m_countText = m_find.countText(m_l10n);
    m_count->setText(m_countText);
    m_case->setActive(m_find.caseSensitive());
    // The field's colours follow the theme of the terminal area.
    const Sem &sem = Tokens::c(this);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, sem.text);
    palette.setColor(QPalette::PlaceholderText, sem.faint);
    palette.setColor(QPalette::Highlight, sem.accentBg);
    palette.setColor(QPalette::HighlightedText, sem.text);
    m_field->setPalette(palette);
    m_field->setFont(kestrowText(this, 14).font());
}

void TerminalFindBar::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.fillRect(rect(), sem.surface);
    p.fillRect(QRectF(0, height() - 1, width(), 1), sem.line);
    const QWidget *icon = findChild<QWidget *>(QStringLiteral("findIcon"));
    if (icon) {
        p.setRenderHint(QPainter::Antialiasing);
        paintShellIcon(p, ShellIcon::search, QRectF(icon->geometry()).adjusted(1, 1, -1, -1), sem.muted);
    }
}

} // namespace vt
