/*
 * Builds the account settings once, in the constructor, as three stacked blocks: the account
 * panel, the sync panel and the devices panel. After that refresh() alone rewrites the texts, the
 * dot's colour and which rows show, from the current AuthSession and a fresh SyncView;
 * SyncView::watch calls it again on later changes. Services are looked up with find() at each use,
 * and the page copes when one is absent. The buttons start asynchronous work, and the sign-out
 * first waits for an answer to a question.
 */
#include "features/settings/account_settings_page.h"

#include "app/auth/auth_session.h"
#include "app/core/services.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/ports/link_opener.h"
#include "features/settings/devices_panel.h"
#include "features/settings/settings_layout.h"
#include "features/shell/sync_view.h"
#include "features/sync/conflict_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/panel.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vt {

namespace {

// The 7-point dot in the sync status colour.
class StatusDot : public QWidget
{
public:
    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
    }
    // Names a colour of the theme instead of holding one, so the dot is painted in whatever that
    // role means in the theme at the time. It is a plain field: whoever changes it must also call
    // update().
    SemRole role = &Sem::faint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the dot.
        p.setPen(Qt::NoPen);
        p.setBrush(Tokens::c(this).*role);
        p.drawEllipse(QRectF(rect()));
    }
};

// The box of open conflicts: `warnBg`, radius 12.
class ConflictBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), 12, Tokens::c(this).warnBg, QColor());
    }
};

// A row of the account panel: the label 110 wide, the value filling the rest.
QWidget *infoRow(const QString &label, StyledText *value, QWidget *parent)
{
    // Callers pass `value` without a parent and keep their own pointer to it for later updates.
    // The row adopts it, so the value lives exactly as long as the row.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(0);
    auto *name = new StyledText(label, row);
    name->size(13).role(&Sem::muted).maxLines(1);
    name->setFixedWidth(110);
    line->addWidget(name);
    value->setParent(row);
    value->size(13).maxLines(1);
    // Ignored drops the text's own width hint, so a long address cannot widen the panel; the value
    // gets whatever the 110 wide label leaves over.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(value, 1);
    return row;
}

} // namespace

// Only a reference to `context` is kept, and refresh() and the button handlers read it later, so
// it must outlive the page.
AccountSettingsPage::AccountSettingsPage(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("accountSettings"));
    const AppLocalizations &l10n = context.l10n;
    auto *content = new QWidget;
    auto *column = tightColumn(content);

    // Account.
    auto *account = new QWidget;
    auto *accountColumn = tightColumn(account);
    accountColumn->addWidget(new PanelTitle(l10n.accountPanelTitle(), l10n.accountPanelSubtitle(), nullptr, account));
    accountColumn->addSpacing(12);
    m_email = new StyledText;
    m_email->setObjectName(QStringLiteral("accountEmail"));
    accountColumn->addWidget(infoRow(l10n.accountEmail(), m_email, account));
    m_displayName = new StyledText;
    m_displayName->setObjectName(QStringLiteral("accountDisplayName"));
    // The row is kept as well as the value, because an account without a display name hides the
    // label and its spacing too.
    m_displayNameRow = infoRow(l10n.accountDisplayName(), m_displayName, account);
    accountColumn->addWidget(m_displayNameRow);
    accountColumn->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Decided once: without an opener at construction the button is never made and m_manage stays
    // null for the life of the page.
    if (context.services.find<LinkOpener>()) {
        m_manage = new TermButton(l10n.accountManage(),
                                  {.onPressed =
                                       [this] {
                                           // Read again: the opener may be gone by now.
                                           LinkOpener *opener = m_context.services.find<LinkOpener>();
                                           // The address is asked of the session at the press, not
                                           // stored when the page is built. If either service is
                                           // missing by then, the press does nothing.
                                           const AuthSession *auth = m_context.services.find<AuthSession>();
                                           if (opener && auth)
                                               runFor(this, opener->open(auth->accountUrl()), lcShell(),
                                                      QStringLiteral("계정 관리 열기 실패: "));
                                       },
                                   .small = true},
                                  account);
        m_manage->setObjectName(QStringLiteral("accountManage"));
        buttons->addWidget(m_manage);
    }
    m_logout =
        new TermButton(l10n.accountLogout(),
                       {.onPressed = [this] { logout(); }, .kind = TermButtonKind::danger, .small = true}, account);
    m_logout->setObjectName(QStringLiteral("accountLogout"));
    buttons->addWidget(m_logout);
    buttons->addStretch(1);
    accountColumn->addLayout(buttons);
    column->addWidget(new Panel(account, QMargins(20, 20, 20, 20), content));
    column->addSpacing(16);

    // Sync.
    auto *sync = new QWidget;
    auto *syncColumn = tightColumn(sync);
    auto *status = new QWidget;
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    // Held as a plain QWidget because StatusDot is local to this source; refresh() casts it back.
    m_syncDot = new StatusDot(status);
    statusRow->addWidget(m_syncDot);
    m_syncLabel = new StyledText(QString(), status);
    m_syncLabel->setObjectName(QStringLiteral("accountSyncLabel"));
    m_syncLabel->size(13).weight(500).role(&Sem::textSub).maxLines(1);
    statusRow->addWidget(m_syncLabel);
    syncColumn->addWidget(new PanelTitle(l10n.accountSyncTitle(), QString(), status, sync));
    // The 10 above the text is a margin of this slot and not a spacing of the column, so hiding
    // the slot leaves no gap behind. The conflicts below do the same with 12.
    m_pendingSlot = new QWidget(sync);
    auto *pending = new QVBoxLayout(m_pendingSlot);
    pending->setContentsMargins(0, 10, 0, 0);
    m_pending = new StyledText(QString(), m_pendingSlot);
    m_pending->setObjectName(QStringLiteral("accountSyncPending"));
    m_pending->size(13).role(&Sem::warn);
    pending->addWidget(m_pending);
    syncColumn->addWidget(m_pendingSlot);
    m_conflicts = new QWidget(sync);
    auto *conflictsOuter = new QVBoxLayout(m_conflicts);
    conflictsOuter->setContentsMargins(0, 12, 0, 0);
    auto *box = new ConflictBox(m_conflicts);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 8, 8, 8);
    m_conflictText = new StyledText(QString(), box);
    m_conflictText->setObjectName(QStringLiteral("accountConflicts"));
    m_conflictText->size(13).weight(500).role(&Sem::warn);
    boxRow->addWidget(m_conflictText, 1);
    auto *choose = new TermButton(l10n.accountSyncChoose(),
                                  {.onPressed =
                                       [this] {
                                           runFor(this, showConflictDialog(this, m_context.services), lcShell(),
                                                  QStringLiteral("충돌 창 실패: "));
                                       },
                                   .small = true},
                                  box);
    choose->setObjectName(QStringLiteral("accountChooseConflicts"));
    boxRow->addWidget(choose);
    conflictsOuter->addWidget(box);
    syncColumn->addWidget(m_conflicts);
    column->addWidget(new Panel(sync, QMargins(20, 20, 20, 20), content));
    column->addSpacing(16);

    m_devices = new DevicesPanel(context, content);
    column->addWidget(m_devices);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(settingsColumn(content, maxWidth, this));

    // This comes after all the widgets exist, since refresh() uses their pointers without checking
    // them. The direct call that follows fills in the first state without counting on the watch to
    // report at once.
    SyncView::watch(context.services, this, [this] { refresh(); });
    refresh();
}

void AccountSettingsPage::refresh()
{
    const AuthSession *auth = m_context.services.find<AuthSession>();
    // No session service and nobody signed in end the same way: no account, an empty address and a
    // hidden name row.
    const std::optional<Account> account = auth ? auth->account() : std::nullopt;
    m_email->setText(account ? account->username : QString());
    // The name row needs an account, a display name that is set and one that isn't empty. A name
    // set to an empty string therefore hides the row just like a missing one.
    const bool named = account && account->displayName && !account->displayName->isEmpty();
    m_displayName->setText(named ? *account->displayName : QString());
    m_displayNameRow->setVisible(named);

    const SyncView view = SyncView::read(m_context.services, m_context.l10n);
    // The cast holds because the constructor puts a StatusDot here and nothing replaces it.
    static_cast<StatusDot *>(m_syncDot)->role = view.color;
    m_syncDot->update();
    m_syncLabel->setText(view.text);
    // The counts decide visibility, while the texts are set regardless. With 3 pending and 0
    // conflicts the line for 3 shows and the conflict box is hidden, its text for 0 unseen.
    m_pendingSlot->setVisible(view.pending > 0);
    m_pending->setText(m_context.l10n.syncPending(view.pending));
    m_conflicts->setVisible(view.conflicts > 0);
    m_conflictText->setText(m_context.l10n.syncConflicts(view.conflicts));
}

void AccountSettingsPage::logout()
{
    const AppLocalizations &l10n = m_context.l10n;
    TerminalWorkspace *workspace = m_context.services.find<TerminalWorkspace>();
    // Counted before the question opens, so the text states the number at that moment. A missing
    // workspace counts as 0 and picks the wording without sessions; 2 running sessions give
    // logoutBody(2).
    const int open = workspace ? workspace->runningSessionCount() : 0;
    Confirmation question{l10n.logoutTitle(), open < 1 ? l10n.logoutBodyNoSessions() : l10n.logoutBody(open),
                          l10n.accountLogout(), TermButtonKind::danger};
    runFor(
        this, confirm(this, std::move(question)),
        [this](bool yes) {
            if (!yes)
                return;
            // Looked up again and not taken from the outer pointer, because the question may have
            // stayed open for a long time. The closing of sessions is started before the sign-out;
            // neither is awaited here, and each logs its failure under its own message.
            if (TerminalWorkspace *workspace = m_context.services.find<TerminalWorkspace>())
                detach(workspace->disconnectAll(), lcShell(), QStringLiteral("세션 닫기 실패: "));
            if (AuthSession *auth = m_context.services.find<AuthSession>())
                detach(auth->logout(), lcShell(), QStringLiteral("로그아웃 실패: "));
        },
        lcShell(), QStringLiteral("로그아웃 확인 실패: "));
}

} // namespace vt
