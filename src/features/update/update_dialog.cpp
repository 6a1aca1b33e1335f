/*
 * Builds the three answers of an update check as dialogs and puts them on screen. Each static
 * factory of `UpdateDialog` fills a `Parts` with the content, the buttons and the link, and the
 * private constructor hands these to `TermDialog`, keeping the pointers that `openPage` needs
 * later. `DialogUpdateNotices` wraps an answer in a function instead of building its dialog at
 * once, because the texts need a mounted view for their localisation. `show` runs that function
 * when there is such a view, and otherwise stores it until `showPending`.
 */
#include "features/update/update_dialog.h"

#include "app/shell/root_navigator.h"
#include "domain/async/detached.h"
#include "domain/ports/link_opener.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vt {

namespace {

// The dialog's mark: a rounded tile in the soft colour of its kind with the kind's sign drawn in
// the strong colour (an arrow rising to a line, a check, an exclamation mark).
class UpdateMark : public QWidget
{
public:
    static constexpr int side = 36;

    UpdateMark(UpdateDialog::Kind kind, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_kind(kind)
    {
        setObjectName(QStringLiteral("updateMark"));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Looked up at each paint rather than kept, so a repaint is enough to pick up other theme
        // colours.
        const Sem &sem = Tokens::c(this);
        const auto [fg, bg] = m_kind == UpdateDialog::Kind::newer      ? std::pair{sem.accent, sem.accentBg}
                              : m_kind == UpdateDialog::Kind::upToDate ? std::pair{sem.ok, sem.okBg}
                                                                       : std::pair{sem.danger, sem.dangerBg};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        QPen pen(fg, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The tile's brush has to go before the signs: `drawPath` would fill the open arrow head
        // and check as if they were closed shapes.
        p.setBrush(Qt::NoBrush);
        // The signs are offsets from the centre (18, 18), so a change of `side` moves them but
        // does not scale them.
        const QPointF c(side / 2.0, side / 2.0);
        switch (m_kind) {
        // The top line lies at y 10 and the arrow's tip at y 15, so a gap stays between them. The
        // shaft runs down to y 27 and the head's wings end at (13, 20) and (23, 20).
        case UpdateDialog::Kind::newer: {
            p.drawLine(QPointF(c.x() - 6, c.y() - 8), QPointF(c.x() + 6, c.y() - 8));
            p.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 9));
            QPainterPath head;
            head.moveTo(c.x() - 5, c.y() + 2);
            head.lineTo(c.x(), c.y() - 3);
            head.lineTo(c.x() + 5, c.y() + 2);
            p.drawPath(head);
            break;
        }
        case UpdateDialog::Kind::upToDate: {
            QPainterPath check;
            check.moveTo(c.x() - 7, c.y() + 0.5);
            check.lineTo(c.x() - 2, c.y() + 5.5);
            check.lineTo(c.x() + 7.5, c.y() - 5);
            p.drawPath(check);
            break;
        }
        // The stroke ends at y 20.5, or 21.5 with its round cap, and the dot begins at 24.1 (25.5
        // less its radius 1.4). The dot is filled without a pen, since half of the 2 wide outline
        // would grow its radius from 1.4 to 2.4.
        case UpdateDialog::Kind::failed:
            p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 2.5));
            p.setPen(Qt::NoPen);
            p.setBrush(fg);
            p.drawEllipse(QPointF(c.x(), c.y() + 7.5), 1.4, 1.4);
            break;
        }
    }

private:
    UpdateDialog::Kind m_kind;
};

// One version in a rounded chip: a small label above the number, the new one in the accent.
class VersionChip : public QWidget
{
public:
    // A floor, not a fixed width: with side margins of 14 it leaves 76 for the text, and a longer
    // version widens the chip through its layout.
    static constexpr int minWidth = 104;

    VersionChip(const QString &label, const QString &version, bool isNew, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_new(isNew)
    {
        setObjectName(isNew ? QStringLiteral("updateNewVersion") : QStringLiteral("updateCurrentVersion"));
        setMinimumWidth(minWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 11);
        column->setSpacing(2);
        auto *caption = new StyledText(label, this);
        caption->size(11).weight(500).role(isNew ? &Sem::accent : &Sem::muted).letterSpacing(0.2);
        column->addWidget(caption);
        auto *number = new StyledText(version, this);
        // Both chips give their number this same name, so a lookup has to go through the chip,
        // whose own name tells the current version from the new one.
        number->setObjectName(QStringLiteral("updateVersion"));
        number->size(16).weight(600).mono().role(isNew ? &Sem::accentStrong : &Sem::text);
        column->addWidget(number);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_new ? sem.accentLine : sem.line, 1));
        p.setBrush(m_new ? sem.accentBg : sem.sunken);
        // The 1 wide pen is centred on the path, so the box is drawn half a pixel in. At width 104
        // the outline's centre runs from 0.5 to 103.5 and fills the outer pixels; on the bare
        // rect, half of the line would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    bool m_new;
};

// The arrow between the two chips.
class VersionArrow : public QWidget
{
public:
    explicit VersionArrow(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(28, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Tokens::c(this).faint, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // At the fixed height of 20 this is 10: the shaft runs from x 6 to 22, and both strokes of
        // the head meet its end from (17, 5.5) and (17, 14.5).
        const qreal y = height() / 2.0;
        p.drawLine(QPointF(6, y), QPointF(22, y));
        p.drawLine(QPointF(17, y - 4.5), QPointF(22, y));
        p.drawLine(QPointF(17, y + 4.5), QPointF(22, y));
    }
};

// The explaining paragraph that all three dialogs share. `parent` may be null, as in `upToDate`,
// where the text is itself the content handed to the dialog.
StyledText *updateBodyText(const QString &text, QWidget *parent)
{
    auto *body = new StyledText(text, parent);
    body->setObjectName(QStringLiteral("dialogBody"));
    body->size(13).lineHeight(1.6).role(&Sem::textSub).letterSpacing(-0.07).wrap();
    return body;
}

} // namespace

// What a factory prepares before the dialog exists, since the base class takes content and actions
// in its constructor. `close` must be set, as the constructor uses it unchecked; `open` and `note`
// stay null where a dialog has none. The pointers own nothing: the widgets pass to the dialog
// through `content` and `actions`.
struct UpdateDialog::Parts {
    QWidget *content = nullptr;
    QList<QWidget *> actions;
    TermButton *open = nullptr;
    TermButton *close = nullptr;
    TermNote *note = nullptr;
    QUrl link;
};

// The base is built before the members, so the mark takes the parameter `kind`; `m_kind` has no
// value yet at that point.
UpdateDialog::UpdateDialog(Kind kind, const QString &title, Parts parts)
    : TermDialog(title, Options{std::nullopt, parts.actions, new UpdateMark(kind), parts.content, dialogWidth})
    , m_kind(kind)
    , m_link(parts.link)
    , m_open(parts.open)
    , m_note(parts.note)
{
    setObjectName(QStringLiteral("updateDialog"));
    parts.close->setOnPressed([this] { DialogRoute::pop(this); });
}

UpdateDialog *UpdateDialog::newer(const AppLocalizations &l10n, const AppcastItem &release, const QString &current,
                                  LinkOpener *opener)
{
    Parts parts;
    // Without an opener the link is dropped too, so one test for an empty link below decides the
    // buttons, and `link()` never names a page that this dialog could not open.
    parts.link = opener ? release.link : QUrl();
    parts.content = new QWidget;
    auto *column = new QVBoxLayout(parts.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(updateBodyText(l10n.updateNewerBody(release.version, current), parts.content));
    column->addSpacing(16);
    auto *versions = new QHBoxLayout;
    versions->setSpacing(6);
    versions->addWidget(new VersionChip(l10n.updateCurrentLabel(), current, false, parts.content));
    versions->addWidget(new VersionArrow(parts.content), 0, Qt::AlignVCenter);
    versions->addWidget(new VersionChip(l10n.updateNewLabel(), release.version, true, parts.content));
    versions->addStretch(1);
    column->addLayout(versions);
    column->addSpacing(16);
    parts.note = new TermNote(l10n.updateNewerNote(), TermNoteKind::info, {}, parts.content);
    parts.note->setObjectName(QStringLiteral("updateNote"));
    column->addWidget(parts.note);
    // With nothing to open, Close is the sole and primary button. With a link, the primary role
    // goes to opening the page, and the closing button reads as "later" but keeps its object name.
    if (parts.link.isEmpty()) {
        parts.close = new TermButton(l10n.dialogClose(), {.primary = true});
        parts.actions = {parts.close};
    } else {
        parts.close = new TermButton(l10n.updateLater());
        parts.open = new TermButton(l10n.updateOpenPage(), {.primary = true});
        parts.open->setObjectName(QStringLiteral("updateOpenPage"));
        parts.actions = {parts.close, parts.open};
    }
    parts.close->setObjectName(QStringLiteral("updateClose"));
    auto *dialog = new UpdateDialog(Kind::newer, l10n.updateNewerTitle(), std::move(parts));
    // Set only now because the handler needs the finished dialog. It holds `opener` as a bare
    // pointer, so the opener must live for as long as the button can be pressed.
    if (dialog->m_open)
        dialog->m_open->setOnPressed([dialog, opener] { dialog->openPage(opener); });
    return dialog;
}

// Sets neither `open` nor `note`, so `openButton()` and `note()` are null for this kind.
UpdateDialog *UpdateDialog::upToDate(const AppLocalizations &l10n, const QString &current)
{
    Parts parts;
    parts.content = updateBodyText(l10n.updateUpToDateBody(current), nullptr);
    parts.close = new TermButton(l10n.dialogClose(), {.primary = true});
    parts.close->setObjectName(QStringLiteral("updateClose"));
    parts.actions = {parts.close};
    return new UpdateDialog(Kind::upToDate, l10n.updateUpToDateTitle(), std::move(parts));
}

// The body is a general text; `reason` is shown in the error note just as the caller passed it.
UpdateDialog *UpdateDialog::failed(const AppLocalizations &l10n, const QString &reason)
{
    Parts parts;
    parts.content = new QWidget;
    auto *column = new QVBoxLayout(parts.content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(updateBodyText(l10n.updateFailedBody(), parts.content));
    column->addSpacing(14);
    parts.note = new TermNote(reason, TermNoteKind::error, {}, parts.content);
    parts.note->setObjectName(QStringLiteral("updateNote"));
    column->addWidget(parts.note);
    parts.close = new TermButton(l10n.dialogClose(), {.primary = true});
    parts.close->setObjectName(QStringLiteral("updateClose"));
    parts.actions = {parts.close};
    return new UpdateDialog(Kind::failed, l10n.updateFailedTitle(), std::move(parts));
}

// Runs from the open button alone, so `m_open` is set here, and so is `m_note`, which `newer`
// fills in every case. The busy check keeps a second press from starting another open. Success
// closes the dialog, so only a failure has to end the busy state.
void UpdateDialog::openPage(LinkOpener *opener)
{
    if (!opener || m_link.isEmpty() || m_open->isBusy())
        return;
    m_open->setBusy(true);
    runFor(
        this, opener->open(m_link), [this] { DialogRoute::pop(this); },
        [this](std::exception_ptr error) {
            // The button works again, so the person can retry. The release note's text is replaced
            // for good, and during a retry the last error stays readable until the new outcome.
            m_open->setBusy(false);
            m_note->setKind(TermNoteKind::error);
            m_note->setText(AppLocalizations::of(this).updateOpenFailed(describeException(error)));
        });
}

void DialogUpdateNotices::newer(const AppcastItem &release, const QString &current)
{
    LinkOpener *opener = m_opener;
    // Captured by value: the function may wait in `m_pending` long after the caller's `release`
    // and `current` are gone.
    show([release, current, opener](const AppLocalizations &l10n) {
        return UpdateDialog::newer(l10n, release, current, opener);
    });
}

void DialogUpdateNotices::upToDate(const QString &current)
{
    show([current](const AppLocalizations &l10n) { return UpdateDialog::upToDate(l10n, current); });
}

void DialogUpdateNotices::failed(const QString &reason)
{
    show([reason](const AppLocalizations &l10n) { return UpdateDialog::failed(l10n, reason); });
}

// Two checks, as a route can be closed while its object still exists; once the object is
// destroyed, the `QPointer` reads null by itself.
UpdateDialog *DialogUpdateNotices::shown() const
{
    return m_route && !m_route->isClosed() ? qobject_cast<UpdateDialog *>(m_route->dialog()) : nullptr;
}

void DialogUpdateNotices::showPending()
{
    // Emptied before `show` runs, so a shown answer does not come up again at the next call. If
    // there is still no view, `show` puts the same function back.
    if (m_pending)
        show(std::exchange(m_pending, nullptr));
}

// Keeps one function at most: with no view, a newer answer overwrites the waiting one. `make` is
// called only once a host is known, so a waiting answer holds no widgets and takes the language of
// the view it finally appears in.
void DialogUpdateNotices::show(Make make)
{
    RootNavigator *root = m_navigator.current();
    QWidget *host = root ? root->view() : nullptr;
    if (!host) {
        m_pending = std::move(make);
        return;
    }
    // The open dialog is closed before its successor is built and pushed, and `m_route` then
    // follows the new route alone.
    if (m_route && !m_route->isClosed())
        m_route->close();
    m_route = DialogRoute::push(host, make(AppLocalizations::of(host)));
}

} // namespace vt
