/*
 * Covers a window with a child widget that holds one dialog, and turns the way that dialog ends
 * into a result others can await. `push` builds the route, places it and settles the focus;
 * buttons, Escape and barrier clicks all end in `close`, which completes the shared completer,
 * emits `finished` and schedules deletion. The coroutines wait on that completer, and the
 * confirmation helpers translate its QVariant into yes, no or no answer.
 */
#include "ui/kit/dialog_route.h"

#include "domain/async/completer.h"
#include "l10n/app_localizations.h"
#include "ui/kit/term_dialog.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vt {

namespace {

// A free function taking the pointer by value: the coroutine's frame shares ownership of the
// completer, so waiting goes on safely after the route is deleted.
QCoro::Task<QVariant> awaitResult(std::shared_ptr<Completer<QVariant>> done)
{
    auto t = done->wait();
    QVariant r = co_await t;
    co_return r;
}

// The policy is tested as a bit mask, so StrongFocus and WheelFocus count as well.
bool takesTabFocus(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

// The focused widget is recorded before the dialog can take the keyboard, so that `close` can give
// it back. The filter on the window lets the route follow the window's size.
DialogRoute::DialogRoute(QWidget *window, QWidget *dialog, bool dismissible)
    : QWidget(window)
    , m_dialog(dialog)
    , m_previousFocus(QApplication::focusWidget())
    , m_dismissible(dismissible)
    , m_done(std::make_shared<Completer<QVariant>>())
{
    setObjectName(QStringLiteral("dialogRoute"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // Reparenting ties the dialog's lifetime to the route and hides it, which is why `push` shows
    // it explicitly.
    dialog->setParent(this);
}

DialogRoute::~DialogRoute()
{
    // A route torn down with its window ends with no result, so nobody waits forever.
    if (!m_closed) {
        m_closed = true;
        m_done->complete(QVariant());
    }
}

DialogRoute *DialogRoute::push(QWidget *host, QWidget *dialog, bool dismissible)
{
    QWidget *window = host->window();
    auto *route = new DialogRoute(window, dialog, dismissible);
    // The dialog keeps the look and texts of the place it was opened from.
    installTermTheme(route, brightnessOf(host));
    try {
        AppLocalizations::install(route, &AppLocalizations::of(host));
    } catch (const std::logic_error &) {
        // A view tree without a catalogue: the dialog brings its own texts.
    }
    route->place();
    route->show();
    route->raise();
    dialog->show();

    // A field that took the focus as it was shown (autofocus) keeps it.
    if (const QWidget *focused = window->focusWidget(); focused && route->isAncestorOf(focused))
        return route;
    // Focus the first control of the dialog, else the route itself (for Escape).
    QWidget *first = nullptr;
    // The focus chain is a ring that also runs through the window's other widgets, so the walk
    // skips those outside the route and ends on coming back to it.
    for (QWidget *w = route->nextInFocusChain(); w && w != route; w = w->nextInFocusChain()) {
        if (route->isAncestorOf(w) && takesTabFocus(w)) {
            first = w;
            break;
        }
    }
    (first ? first : route)->setFocus(Qt::PopupFocusReason);
    return route;
}

DialogRoute *DialogRoute::of(const QWidget *inside)
{
    for (const QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<const DialogRoute *>(w))
            return const_cast<DialogRoute *>(route);
    }
    return nullptr;
}

bool DialogRoute::isOpenOver(const QWidget *w)
{
    if (!w)
        return false;
    // Routes are direct children of their window. One that has closed but still awaits deletion is
    // found here too, and the flag rules it out.
    const QList<DialogRoute *> routes = w->window()->findChildren<DialogRoute *>(Qt::FindDirectChildrenOnly);
    return std::any_of(routes.begin(), routes.end(), [](const DialogRoute *r) { return !r->m_closed; });
}

void DialogRoute::pop(const QWidget *inside, const QVariant &result)
{
    if (DialogRoute *route = of(inside))
        route->close(result);
}

void DialogRoute::close(const QVariant &result)
{
    if (m_closed)
        return;
    // Set before anything else: a repeated `close` returns early, the destructor does not complete
    // a second time, and `isOpenOver` below does not count this route itself.
    m_closed = true;
    hide();
    if (QWidget *w = parentWidget())
        w->removeEventFilter(this);
    // A dialog opened over this one keeps the keyboard.
    if (m_previousFocus && !isOpenOver(this))
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    m_done->complete(result);
    Q_EMIT finished(result);
    // Deferred because `close` often runs inside a handler of the route or of a button in the
    // dialog, which must outlive the call.
    deleteLater();
}

QCoro::Task<QVariant> DialogRoute::result() const
{
    return awaitResult(m_done);
}

void DialogRoute::place()
{
    if (!m_dialog)
        return;
    const QRect avail = rect().adjusted(40, 24, -40, -24);
    int maxW = m_dialog->sizeHint().width();
    if (auto *td = qobject_cast<TermDialog *>(m_dialog.data()))
        maxW = td->maxWidth();
    // The margins can use up a narrow window (80 wide or less), so the width is kept at 1 or more.
    const int w = std::max(1, std::min(maxW, avail.width()));
    // Height follows the chosen width, since wrapped text grows taller as it gets narrower; a
    // height of zero or less falls back to the size hint.
    int h = m_dialog->hasHeightForWidth() ? m_dialog->heightForWidth(w) : m_dialog->sizeHint().height();
    if (h <= 0)
        h = m_dialog->sizeHint().height();
    h = std::min(h, std::max(1, avail.height()));
    // The free height is shared by the alignment, as a centred dialog (0) shares it evenly.
    const qreal share = (std::clamp(m_alignY, qreal(-1), qreal(1)) + 1) / 2;
    // With a window 700 high and a dialog 200 high, the free area is 652 from y 24: alignment 0
    // gives 349 - 100 + 1 = 250, -1 gives 24, and 1 gives 24 + 452 = 476. The added 1 makes up for
    // QRect::center rounding down on even sizes.
    const int y = m_alignY == 0 ? rect().center().y() - h / 2 + 1 : avail.top() + qRound((avail.height() - h) * share);
    m_dialog->setGeometry(QRect(rect().center().x() - w / 2 + 1, y, w, h));
    update();
}

void DialogRoute::setBarrier(qreal opacity)
{
    m_barrier = std::clamp(opacity, qreal(0), qreal(1));
    update();
}

void DialogRoute::setVerticalAlignment(qreal alignment)
{
    m_alignY = alignment;
    place();
}

void DialogRoute::setShadowRadius(qreal radius)
{
    m_shadowRadius = radius;
    update();
}

bool DialogRoute::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, e);
}

bool DialogRoute::event(QEvent *e)
{
    // The dialog's geometry changes reach its parent, the route, as a layout request.
    if (e->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(e);
}

// The route paints the shadow because the dialog cannot draw outside its own rectangle. A negative
// radius, the initial value, means no shadow for a dialog of another type.
void DialogRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor barrier(Qt::black);
    barrier.setAlphaF(m_barrier);
    p.fillRect(rect(), barrier);
    if (m_dialog && qobject_cast<TermDialog *>(m_dialog.data()))
        paintBoxShadows(p, QRectF(m_dialog->geometry()), TermDialog::radius, Tokens::c(this).shadowLg);
    else if (m_dialog && m_shadowRadius >= 0)
        paintBoxShadows(p, QRectF(m_dialog->geometry()), m_shadowRadius, Tokens::c(this).shadowLg);
}

void DialogRoute::mousePressEvent(QMouseEvent *e)
{
    // Presses that reach the route and miss the dialog are on the barrier.
    m_pressedOnBarrier = !(m_dialog && m_dialog->geometry().contains(e->position().toPoint()));
    e->accept();
}

// Both press and release must land on the barrier, so a drag that begins in the dialog and ends
// outside leaves it open.
void DialogRoute::mouseReleaseEvent(QMouseEvent *e)
{
    const bool onBarrier = !(m_dialog && m_dialog->geometry().contains(e->position().toPoint()));
    if (m_dismissible && m_pressedOnBarrier && onBarrier)
        close();
    m_pressedOnBarrier = false;
    e->accept();
}

void DialogRoute::keyPressEvent(QKeyEvent *e)
{
    // Escape is consumed even when the route is not dismissible.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (m_dismissible)
            close();
        e->accept();
        return;
    }
    // Keys stop here: nothing below the barrier reacts while the dialog is open.
    e->accept();
}

// Qt passes a child's Tab up through its parents, so it arrives here. Returning true, even with
// nothing to focus, stops the search from going on into the window below.
bool DialogRoute::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && takesTabFocus(w))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int n = int(chain.size());
    // Adding n keeps the remainder from going negative: with three controls, Tab from 2 gives 6 %
    // 3 = 0 and Backtab from 0 gives 2 % 3 = 2. When the focus is on none of them, Tab starts at
    // the first and Backtab at the last.
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The route may be gone by the time the wait ends, so it is not touched after `co_await`.
QCoro::Task<QVariant> showTermDialog(QWidget *host, QWidget *dialog, bool dismissible)
{
    DialogRoute *route = DialogRoute::push(host, dialog, dismissible);
    auto t = route->result();
    QVariant r = co_await t;
    co_return r;
}

// The buttons find their route by walking up from themselves when pressed, as it does not exist
// yet while they are built. Both give a valid bool, which sets a refusal apart from a dismissal.
DialogRoute *pushConfirmation(QWidget *host, const Confirmation &confirmation)
{
    // Stays as the label when the host has no catalogue and the lookup throws.
    QString cancelLabel = QStringLiteral("취소");
    try {
        cancelLabel = AppLocalizations::of(host).cancel();
    } catch (const std::logic_error &) {
    }
    auto *cancel = new TermButton(cancelLabel);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setOnPressed([cancel] { DialogRoute::pop(cancel, false); });
    TermButton::Options options;
    options.kind = confirmation.kind;
    auto *ok = new TermButton(confirmation.confirmLabel, options);
    ok->setObjectName(QStringLiteral("confirmOk"));
    ok->setOnPressed([ok] { DialogRoute::pop(ok, true); });

    TermDialog::Options dialogOptions;
    dialogOptions.body = confirmation.body;
    dialogOptions.actions = {cancel, ok};
    dialogOptions.maxWidth = confirmation.maxWidth;
    auto *dialog = new TermDialog(confirmation.title, dialogOptions);
    return DialogRoute::push(host, dialog, true);
}

QCoro::Task<std::optional<bool>> showConfirmation(QWidget *host, Confirmation confirmation)
{
    DialogRoute *route = pushConfirmation(host, confirmation);
    auto t = route->result();
    const QVariant r = co_await t;
    // Barrier clicks, Escape and a window torn down give an invalid QVariant, whose toBool would
    // read as a plain false.
    if (!r.isValid())
        co_return std::nullopt;
    co_return r.toBool();
}

QCoro::Task<bool> confirm(QWidget *host, Confirmation confirmation)
{
    auto t = showConfirmation(host, std::move(confirmation));
    const std::optional<bool> r = co_await t;
    co_return r.value_or(false);
}

} // namespace vt
