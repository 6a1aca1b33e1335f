#pragma once

#include "ui/kit/term_button.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vt {

template<typename T>
class Completer;

// The modal route of a dialog inside the app's window: a barrier of black at 35 % over the whole
// window with the dialog centred on it (at most its maximum width, 40 from the sides and 24 from
// top and bottom). The route, not the dialog, closes: a click on the barrier or Escape closes a
// dismissible route with no result; a route that is not dismissible closes only through `pop`.
// While it is open, clicks below it are blocked and Tab stays inside it. It carries the theme and
// the catalogue of the place it was opened from, and places the dialog again when the dialog's
// size hint changes (content that grows or shrinks). Deletes itself once closed. UI thread.
class DialogRoute : public QWidget
{
    Q_OBJECT
public:
    ~DialogRoute() override;

    // Opens `dialog` (taken over) above `host`'s window. The keyboard goes to the field that took
    // it as the dialog was shown (an autofocus input), else to the dialog's first control.
    static DialogRoute *push(QWidget *host, QWidget *dialog, bool dismissible = true);
    // The route that holds `inside`, or null.
    static DialogRoute *of(const QWidget *inside);
    // Closes the route that holds `inside` with `result` (invalid: no result).
    static void pop(const QWidget *inside, const QVariant &result = {});
    // Whether a dialog is open over the window that holds `w`. Focus moves the app makes by itself
    // (a page shown, a pane made active) leave the keyboard with such a dialog.
    static bool isOpenOver(const QWidget *w);

    void close(const QVariant &result = {});
    bool isDismissible() const { return m_dismissible; }
    bool isClosed() const { return m_closed; }
    QWidget *dialog() const { return m_dialog; }
    // The result once closed: invalid for "no result".
    QCoro::Task<QVariant> result() const;

    static constexpr qreal barrierOpacity = 0.35;

    // A lighter barrier (0 … 1) for dialogs that sit over work the person keeps an eye on.
    void setBarrier(qreal opacity);
    qreal barrier() const { return m_barrier; }
    // Where the dialog sits between the top (−1) and the bottom (1) of the free space; 0 centres it.
    void setVerticalAlignment(qreal alignment);
    qreal verticalAlignment() const { return m_alignY; }
    // A dialog that is not a `TermDialog` gets the dialog shadow around its corners of `radius`.
    void setShadowRadius(qreal radius);

Q_SIGNALS:
    void finished(const QVariant &result);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    DialogRoute(QWidget *window, QWidget *dialog, bool dismissible);
    void place();

    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_previousFocus;
    bool m_dismissible;
    bool m_closed = false;
    bool m_pressedOnBarrier = false;
    qreal m_barrier = barrierOpacity;
    qreal m_alignY = 0;
    qreal m_shadowRadius = -1;
    std::shared_ptr<Completer<QVariant>> m_done;
};

// Opens `dialog` over `host` and waits until it closes; gives its result (invalid: none).
QCoro::Task<QVariant> showTermDialog(QWidget *host, QWidget *dialog, bool dismissible = true);

// A confirmation: title, body, a normal "취소" that closes with false and the confirming button
// after it that closes with true.
struct Confirmation {
    QString title;
    QString body;
    QString confirmLabel;
    TermButtonKind kind = TermButtonKind::primary; // Danger for destructive steps, DangerFilled for the most
    int maxWidth = 440;
};

// Opens the confirmation and returns its route (for callers that watch `finished`).
DialogRoute *pushConfirmation(QWidget *host, const Confirmation &confirmation);
// The confirmation's result: true or false from its buttons, none when it was dismissed.
QCoro::Task<std::optional<bool>> showConfirmation(QWidget *host, Confirmation confirmation);
// True only when the person confirmed; false and no result both mean no.
QCoro::Task<bool> confirm(QWidget *host, Confirmation confirmation);

} // namespace vt
