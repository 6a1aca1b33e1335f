/*
 * Two strips that appear only when the state they watch calls for them: one tells who holds a
 * pane's keyboard, the other that the emergency stop is on. Both start hidden, and `refresh`
 * derives text, button and visibility from the current state, so it may be called at any time. It
 * runs from the constructor, from `showEvent` and on the services' `changed` signals. A press only
 * calls the workspace or the stop, and a later refresh brings the strip in line with the result.
 */
#include "features/terminal/input_banners.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/terminal/pane_tree.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/ports/clock.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vt {

namespace {

constexpr int stopIconSize = 16;

// Giving `strip` to the layout's constructor installs the row as the strip's own layout.
// `PaneInputBanner::refresh` relies on this when it casts `layout()` back to a `QHBoxLayout`.
QHBoxLayout *stripRow(QWidget *strip, int left)
{
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(left, 6, 10, 6);
    row->setSpacing(10);
    return row;
}

} // namespace

// --- PaneInputBanner ---

PaneInputBanner::PaneInputBanner(std::shared_ptr<PaneLeaf> pane, TerminalWorkspace &workspace, AiDirectory ais,
                                 const AiStop *stop, const WorkBoard *board, std::function<void()> focusTerminal,
                                 QWidget *parent)
    : QWidget(parent)
    , m_pane(std::move(pane))
    , m_workspace(workspace)
    , m_ais(std::move(ais))
    , m_stop(stop)
    , m_board(board)
    , m_focusTerminal(std::move(focusTerminal))
{
    setObjectName(QStringLiteral("paneInputBanner"));
    auto *row = stripRow(this, 14);
    m_text = new StyledText(QString(), this);
    m_text->setObjectName(QStringLiteral("paneInputText"));
    m_text->size(13).weight(600).role(&Sem::ai).maxLines(1);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    if (m_stop)
        connect(m_stop, &AiStop::changed, this, &PaneInputBanner::refresh);
    if (m_board)
        connect(m_board, &WorkBoard::changed, this, &PaneInputBanner::refresh);
    hide();
    refresh();
}

void PaneInputBanner::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    refresh(); // the catalogue is reachable once the banner is placed
}

void PaneInputBanner::refresh()
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    const TerminalSession *session = m_pane->session.get();
    const bool live = session && session->state() != SessionState::ended;
    // The two cases exclude each other, as one needs `inputHolder` set and the other needs it
    // unset. Past the early return exactly one holds, so the optional dereferenced for `holder`
    // has a value.
    const bool askTakeOver = live && m_pane->inputHolder && m_pane->humanTriedAt;
    const bool offerBack = live && !m_pane->inputHolder && m_pane->heldBack;
    if (!l10n || (!askTakeOver && !offerBack)) {
        setVisible(false);
        m_shown.clear();
        return;
    }
    // The workspace notifies often (every agent keystroke): an unchanged strip stays as it is.
    const QString holder = askTakeOver ? *m_pane->inputHolder : *m_pane->heldBack;
    // Give-back depends on the clock as well as on the stop and the board, so it is worked out
    // anew on each refresh and is part of the key below.
    const bool allowed = offerBack && canGiveBack(*m_pane, m_workspace.clock().now(), m_stop, m_board);
    // The key joins everything that may differ between two refreshes. Holder "a1" shown as "Ann"
    // gives "10a1\nAnn" while the take-over is offered and "01a1\nAnn" once giving back is
    // allowed. A new input to the strip has to go in here too, or its change would be skipped.
    const QString shown = QString::number(int(askTakeOver)) + QString::number(int(allowed)) + holder + u'\n'
                          + aiName(m_ais, holder, *l10n);
    if (m_button && shown == m_shown && !isHidden())
        return;
    m_shown = shown;
    // The old button may be the one being pressed: it goes once control is back in the loop.
    if (m_button) {
        // Hidden at once, so that the layout gives its place to the new button while the old one
        // waits for deletion.
        m_button->hide();
        m_button->deleteLater();
        m_button = nullptr;
    }
    // The handlers hold the pane weakly, so a button waiting for deletion does not keep it alive;
    // the locked pointer then holds it for the length of the call.
    const std::weak_ptr<PaneLeaf> weak = m_pane;
    TermButtonOptions options;
    if (askTakeOver) {
        m_text->setText(l10n->takeoverBanner(aiName(m_ais, holder, *l10n)));
        options.kind = TermButtonKind::primary;
        options.small = true;
        options.onPressed = [this, weak] {
            if (auto pane = weak.lock()) {
                m_workspace.takeOver(pane);
                if (m_focusTerminal)
                    m_focusTerminal();
            }
        };
        m_button = new TermButton(l10n->paneMenuTakeOver(), options, this);
        m_button->setObjectName(QStringLiteral("paneTakeOver"));
        m_button->setToolTip(platformKeys(QStringLiteral("⇧⌘I")));
    } else {
        m_text->setText(l10n->inputTakenOverBanner());
        options.small = true;
        // While giving back is not allowed the button gets no `onPressed`, and the tooltip set
        // below carries the reason.
        if (allowed) {
            options.onPressed = [this, weak] {
                if (auto pane = weak.lock()) {
                    m_workspace.giveBack(pane);
                    if (m_focusTerminal)
                        m_focusTerminal();
                }
            };
        }
        m_button = new TermButton(l10n->giveBackTo(aiName(m_ais, holder, *l10n)), options, this);
        m_button->setObjectName(QStringLiteral("paneGiveBack"));
        m_button->setToolTip(allowed ? QString() : l10n->inputGiveBackBlocked());
    }
    static_cast<QHBoxLayout *>(layout())->addWidget(m_button, 0, Qt::AlignVCenter);
    // Comes last because it can send `showEvent`, which calls `refresh` again. With the key and
    // the button in place that nested call ends at the comparison above instead of building a
    // second button.
    setVisible(true);
}

void PaneInputBanner::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    QColor fill = sem.ai;
    fill.setAlphaF(0.12f);
    p.fillRect(rect(), sem.surface); // the tint lies on the pane, not on what is behind it
    p.fillRect(rect(), fill);
    QColor line = sem.ai;
    line.setAlphaF(0.35f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

// --- StopBanner ---

StopBanner::StopBanner(AiStop *stop, QWidget *parent)
    : QWidget(parent)
    , m_stop(stop)
{
    setObjectName(QStringLiteral("stopBanner"));
    // The left margin is 14 + 16 + 8 = 38: the icon is painted rather than laid out, so the row
    // has to keep its place free. The 14 must match the icon's x in `paintEvent`.
    auto *row = stripRow(this, 14 + stopIconSize + 8);
    m_text = new StyledText(QString(), this);
    m_text->setObjectName(QStringLiteral("stopBannerText"));
    m_text->size(13).weight(600).role(&Sem::danger).maxLines(1);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    TermButtonOptions options;
    options.small = true;
    options.onPressed = [this] {
        if (m_stop)
            m_stop->resume();
    };
    m_resume = new TermButton(QString(), options, this);
    m_resume->setObjectName(QStringLiteral("stopResume"));
    row->addWidget(m_resume, 0, Qt::AlignVCenter);
    if (m_stop)
        connect(m_stop, &AiStop::changed, this, &StopBanner::refresh);
    hide();
    refresh();
}

void StopBanner::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    refresh();
}

void StopBanner::refresh()
{
    const AppLocalizations *l10n = AppLocalizations::tryOf(this);
    const bool stopped = m_stop && m_stop->stopped();
    if (l10n) {
        m_text->setText(l10n->stopBannerText());
        m_resume->setLabel(l10n->stopBannerResume());
    }
    // Showing calls `refresh` again through `showEvent`. The nested call ends there, as
    // `setVisible` does nothing when the state is already the wanted one.
    setVisible(stopped && l10n);
}

void StopBanner::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), sem.dangerBg);
    // Centred by hand: a strip 36 high puts the 16-pixel icon at y = 10.
    const QRectF icon(14, (height() - stopIconSize) / 2.0, stopIconSize, stopIconSize);
    paintKitIcon(p, KitIcon::stop, icon, sem.danger);
}

} // namespace vt
