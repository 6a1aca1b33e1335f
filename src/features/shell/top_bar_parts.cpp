/*
 * Implements the controls at the right end of the top bar: the agents' pill with the emergency
 * stop, the host search and the account button. The agents' area and the account button share one
 * pattern: a service notification or a new width mode calls `refresh`, which reads the current
 * state again and pushes it into the child widgets. The pill and the host search paint themselves
 * from fixed offsets, so their measuring and drawing arithmetic must stay in step. Taps either
 * toggle the stop or navigate through the context's `go` callback.
 */
#include "features/shell/top_bar_parts.h"

#include "app/agents/ai_stop.h"
#include "app/core/services.h"
#include "app/shell/shell_state.h"
#include "features/shell/shell_icons.h"
#include "features/shell/sync_view.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

// Used for both measuring in `sizeHint` and drawing in `paintEvent`; a font set in only one of
// them would clip the text or leave a gap.
TextStyle aiTextStyle(const QWidget *w)
{
    return kestrowText(w, 13, Tokens::c(w).ai, false, 500);
}

TextStyle workTextStyle(const QWidget *w)
{
    return kestrowText(w, 13, Tokens::c(w).ai, false, 600);
}

// The dot in the sync status colour at the avatar's corner, ringed by the page background.
class SyncDot : public QWidget
{
public:
    static constexpr int dot = 9;
    static constexpr int ring = 2;

    explicit SyncDot(QWidget *parent)
        : QWidget(parent)
    {
        // The dot lies over the account button, so clicks on it have to pass through to the
        // button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // 9 + 2 * 2 gives a 13-point square: the dot with its ring on both sides.
        setFixedSize(dot + 2 * ring, dot + 2 * ring);
    }
    // A pointer to a member of `Sem`, not a colour: it is resolved against the current theme at
    // each paint, so a theme change needs no new role.
    SemRole role = &Sem::faint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The full disc in the background colour goes first; the smaller dot on top leaves 2
        // points of it showing as the ring.
        p.setBrush(sem.bg);
        p.drawEllipse(QRectF(rect()));
        p.setBrush(sem.*role);
        p.drawEllipse(QRectF(ring, ring, dot, dot));
    }
};

} // namespace

// --- AiPill ---

AiPill::AiPill(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aiPill"));
    setFixedHeight(32);
}

void AiPill::setState(const QString &aiText, const QString &workText, const QString &tooltip)
{
    // The texts must be stored before the width is set below, because `sizeHint` measures the
    // stored ones.
    m_aiText = aiText;
    m_workText = workText;
    setToolTip(tooltip);
    setAccessibleName(workText.isEmpty() ? aiText : aiText + QStringLiteral(" · ") + workText);
    setFixedWidth(sizeHint().width());
    update();
}

QSize AiPill::sizeHint() const
{
    // Padding, icon, gap and padding make 40 plus the text. The work part adds 25 plus its own
    // text: with texts 30.4 and 50 wide the sum is 145.4, rounded up to 146 so that the last glyph
    // is not cut.
    qreal w = 10 + 14 + 6 + QFontMetricsF(aiTextStyle(this).font()).horizontalAdvance(m_aiText) + 10;
    if (!m_workText.isEmpty())
        w += 8 + 13 + 4 + QFontMetricsF(workTextStyle(this).font()).horizontalAdvance(m_workText);
    return {int(std::ceil(w)), 32};
}

void AiPill::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(rect()), 8, sem.aiBg, QColor());
    const qreal cy = height() / 2.0;
    // From here `x` walks through the same widths that `sizeHint` adds up; change both together.
    qreal x = 10;
    paintShellIcon(p, ShellIcon::agent, QRectF(x, cy - 7, 14, 14), sem.ai);
    x += 14 + 6;
    x += drawTextLine(p, aiTextStyle(this), x, cy, m_aiText);
    if (m_workText.isEmpty())
        return;
    x += 8;
    paintShellIcon(p, ShellIcon::timer, QRectF(x, cy - 6.5, 13, 13), sem.ai);
    x += 13 + 4;
    drawTextLine(p, workTextStyle(this), x, cy, m_workText);
}

// --- TopBarAiArea ---

TopBarAiArea::TopBarAiArea(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_l10n(context.l10n)
    , m_state(context.services.find<ShellState>())
    , m_aiStop(context.services.find<AiStop>())
{
    setObjectName(QStringLiteral("topBarAiArea"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);
    m_pill = new AiPill(this);
    row->addWidget(m_pill);
    m_pillGap = new QWidget(this);
    m_pillGap->setFixedWidth(8);
    row->addWidget(m_pillGap);
    QPointer<AiStop> stop = m_aiStop;
    std::function<void()> onTap;
    // Without the stop service `onTap` stays empty and the button is disabled below.
    if (stop) {
        onTap = [stop] {
            if (!stop)
                return;
            // The direction is chosen from the state at the time of the tap, not from the label
            // last shown.
            if (stop->stopped())
                stop->resume();
            else
                stop->stop();
        };
    }
    m_stop = new StopButton(m_l10n.stopNow(), std::move(onTap), false, false, this);
    m_stop->setShortcutKeys(platformKeys(QStringLiteral("⇧⌘.")));
    m_stop->setEnabled(stop != nullptr);
    row->addWidget(m_stop);

    context.services.watch<ShellState>(this, [this] { refresh(); });
    context.services.watch<AiStop>(this, [this] { refresh(); });
    // Fills in the first state without waiting for a notification.
    refresh();
}

void TopBarAiArea::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    refresh();
}

void TopBarAiArea::refresh()
{
    // A missing or destroyed service counts as no agents, no work and not stopped, which hides the
    // whole area.
    const int agents = m_state ? m_state->aiCount() : 0;
    const int work = m_state ? m_state->workActive() : 0;
    const bool stopped = m_aiStop && m_aiStop->stopped();
    // With no agents and no work but the stop in force, the area still shows, with the stop button
    // alone, so that the person can resume.
    setVisible(agents > 0 || work > 0 || stopped);

    m_pill->setVisible(agents > 0);
    m_pillGap->setVisible(agents > 0);
    // A count above zero also proves `m_state` is not null, which the calls in this block rely on.
    if (agents > 0) {
        QString workText;
        const std::optional<int> minutes = m_state->workMinutesLeft();
        // Without a remaining time the text stays empty even if work is active, and the pill then
        // leaves out its timer part.
        if (work > 0 && minutes)
            workText = m_wide ? m_l10n.statusWorkModes(work, *minutes) : m_l10n.workMinutes(*minutes);
        m_pill->setState(m_l10n.statusAiCount(agents), workText, m_state->connectedAis().join(QStringLiteral(" · ")));
    }
    m_stop->setStopped(stopped, stopped ? m_l10n.stoppedAllowAgain() : m_l10n.stopNow());
    // Compact applies only in a narrow window while not stopped; once stopped, the button leaves
    // the compact form at either width.
    m_stop->setCompact(!m_wide && !stopped);
}

// --- HostSearchButton ---

HostSearchButton::HostSearchButton(const ShellContext &context, QWidget *parent)
    : TapTarget(parent)
    , m_label(context.l10n.topBarOpenHost())
{
    setObjectName(QStringLiteral("hostSearch"));
    setAccessibleName(m_label);
    setFixedSize(wideWidth, 32);
    QPointer<ShellState> state(context.services.find<ShellState>());
    const Navigate go = context.go;
    // Captures copies instead of reading members. The picker is requested before navigating, so
    // the request is already made when the terminal page comes up.
    connect(this, &QAbstractButton::clicked, this, [state, go] {
        if (state)
            state->requestHostPicker();
        if (go)
            go(QUrl(QStringLiteral("/terminal")));
    });
}

void HostSearchButton::setWide(bool wide)
{
    setFixedWidth(wide ? wideWidth : narrowWidth);
}

void HostSearchButton::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintBoxShadows(p, box, 8, sem.shadowSm);
    paintRoundedBox(p, box, 8, sem.surface, sem.line, 1);
    // Painted over the box but under the icon, label and key cap drawn next.
    paintStateLayer(p, box, 8, sem);
    const qreal cy = box.height() / 2;
    qreal x = 10;
    paintShellIcon(p, ShellIcon::search, QRectF(x, cy - 7.5, 15, 15), sem.muted);
    x += 15 + 8;
    const QString keys = platformKeys(QStringLiteral("⌘T"));
    const QSizeF cap = Kbd::capSize(keys);
    // The key cap is placed from the right edge and the label gets what is left. In the narrow
    // form with a cap 30 wide, `capX` is 168 - 10 - 30 = 128 and the label may use 128 - 8 - 33 =
    // 87.
    const qreal capX = box.width() - 10 - cap.width();
    drawTextLine(p, kestrowText(this, 13, sem.muted), x, cy, m_label, capX - 8 - x);
    Kbd::paintCap(p, QPointF(capX, cy - cap.height() / 2), keys, sem);
}

// --- AccountButton ---

AccountButton::AccountButton(const ShellContext &context, QWidget *parent)
    : TapTarget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("accountButton"));
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    // Margins of 2 in a height of 32 leave exactly the 28 points of the avatar.
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(8);
    m_avatar = new Avatar(QString(), 28, this);
    // Lets clicks on the avatar reach the button itself; the label below needs the same.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_avatar);
    m_label = new StyledText(QString(), this);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->size(13).weight(500).maxLines(1);
    m_label->setMaximumWidth(120);
    row->addWidget(m_label);
    // Not added to the layout: `refresh` positions it by hand over the avatar's corner.
    m_dot = new SyncDot(this);
    const Navigate go = context.go;
    connect(this, &QAbstractButton::clicked, this, [go] {
        if (go)
            go(QUrl(QStringLiteral("/settings/account")));
    });
    SyncView::watch(context.services, this, [this] { refresh(); });
    refresh();
}

void AccountButton::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    refresh();
}

QColor AccountButton::dotColor() const
{
    // The cast holds because the constructor always creates `m_dot` as a `SyncDot`; the header can
    // only name it `QWidget`, since the class is local to this source.
    return Tokens::c(this).*static_cast<SyncDot *>(m_dot)->role;
}

void AccountButton::refresh()
{
    // Reads through the stored context reference on each refresh, so the context must outlive the
    // button's notifications.
    const SyncView view = SyncView::read(m_context.services, m_context.l10n);
    // With no account, the signed-out text stands in as name, avatar source and accessible name.
    m_name = view.account.value_or(m_context.l10n.syncSignedOut());
    m_avatar->setName(m_name);
    m_label->setText(m_name);
    m_label->setVisible(m_wide);
    setToolTip(view.text);
    setAccessibleName(m_name);
    // Sync sources notify per recorded chunk while output floods in: the dot is repainted (a pass
    // of the window's backing store, with its display round trip) only when its colour changes.
    auto *dot = static_cast<SyncDot *>(m_dot);
    if (dot->role != view.color) {
        dot->role = view.color;
        dot->update();
    }
    // 1 point outside the avatar's bottom-right corner, the ring around it.
    m_dot->move(2 + 28 + 1 - SyncDot::dot - SyncDot::ring, 2 + 28 + 1 - SyncDot::dot - SyncDot::ring);
    // The move above puts the widget at 20, so the dot spans 22 to 31 while the avatar ends at 30.
    // They overlap, and the dot has to stay on top.
    m_dot->raise();
    // Narrow gives 2 + 28 + 0 + 2 = 32, a square. Wide with a label of 50 gives 90; a label of 200
    // is capped at 120 and gives 160.
    const int labelWidth = m_wide ? 8 + std::min(120, m_label->sizeHint().width()) : 0;
    setFixedWidth(2 + 28 + labelWidth + 2);
}

void AccountButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Only the state layer is painted here; avatar, label and dot are child widgets that draw
    // themselves above it.
    paintStateLayer(p, QRectF(rect()), 8, Tokens::c(this));
}

} // namespace vt
