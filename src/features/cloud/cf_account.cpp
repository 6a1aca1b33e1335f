/*
 * Builds the Cloudflare half of the accounts screen as widgets: the list of linked tokens, one
 * token's status page, the step-by-step token guide and the note that explains a failed check. The
 * views read `CloudflareConnection` (and `PreviewBook` on the status page) and redraw on its
 * change signal, so an action asks a service for work and the new state comes back through that
 * signal. Moving between views goes through callbacks the owner passes in. The typed token belongs
 * to the owner as well; the token field writes through a pointer to it. Removal and linking are
 * coroutines whose steps run in a fixed order.
 */
#include "features/cloud/cf_account.h"

#include "app/core/services.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "domain/async/detached.h"
#include "domain/ports/cloudflare_api.h"
#include "domain/ports/link_opener.h"
#include "features/cloud/cloud_views.h"
#include "features/cloud/rich_line.h"
#include "features/cloud/tunnel_line.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_text_input.h"
#include "ui/kit/text_link.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcCfAccount, "vt.features.cfaccount")

namespace {

const char *const kSignUp = "https://dash.cloudflare.com/sign-up";
const char *const kAddSite = "https://developers.cloudflare.com/fundamentals/setup/manage-domains/add-site/";
const char *const kTokens = "https://dash.cloudflare.com/profile/api-tokens";
// The sample account and domain appear in the boxes of steps 4 and 5 and again in the summary of
// step 6, so keeping them in one place makes the guide's example agree with itself.
const char *const kSampleAccount = "me@example.com's Account";
const char *const kSampleDomain = "example.com";
constexpr int kAllPermissions = 7;

// The label is Cloudflare's own permission name and stays untranslated. The explanation is a
// pointer to an `AppLocalizations` getter, so the static table holds no text of its own and the
// language is picked when the row is built.
struct PermissionLine {
    CfPermission permission;
    const char *label;
    QString (AppLocalizations::*use)() const;
};

// The order of the status page: the one that is always needed first.
const PermissionLine kPermissionLines[] = {
    {CfPermission::zoneRead, "Zone · Read", &AppLocalizations::cfaUseZoneRead},
    {CfPermission::tunnel, "Cloudflare Tunnel · Edit", &AppLocalizations::cfaUseTunnel},
    {CfPermission::dns, "DNS · Edit", &AppLocalizations::cfaUseDns},
    {CfPermission::zoneSettings, "Zone Settings · Edit", &AppLocalizations::cfaUseZoneSettings},
    {CfPermission::cachePurge, "Cache Purge · Purge", &AppLocalizations::cfaUseCachePurge},
    {CfPermission::firewall, "Firewall Services · Edit", &AppLocalizations::cfaUseFirewall},
    {CfPermission::analytics, "Analytics · Read", &AppLocalizations::cfaUseAnalytics},
};

// One permission row as the token form shows it: a heading and the values of its three dropdowns.
// Step 3 reads indexes 0 to 2 directly, so an entry needs all three strings; a missing one would
// be a null pointer.
struct PermissionBoxes {
    QString (AppLocalizations::*heading)() const;
    const char *boxes[3];
};

// This order follows the guide's headings, not the status page: the tunnel permission comes first
// here, while `kPermissionLines` starts with Zone Read. A permission added to one table has to be
// added to the other by hand.
const PermissionBoxes kStep3Lines[] = {
    {&AppLocalizations::cfaS3Line1, {"Account", "Cloudflare Tunnel", "Edit"}},
    {&AppLocalizations::cfaS3Line2, {"Zone", "DNS", "Edit"}},
    {&AppLocalizations::cfaS3Line3, {"Zone", "Zone", "Read"}},
    {&AppLocalizations::cfaS3Line4, {"Zone", "Zone Settings", "Edit"}},
    {&AppLocalizations::cfaS3Line5, {"Zone", "Cache Purge", "Purge"}},
    {&AppLocalizations::cfaS3Line6, {"Zone", "Firewall Services", "Edit"}},
    {&AppLocalizations::cfaS3Line7, {"Zone", "Analytics", "Read"}},
};

// The literals contain Korean text and signs such as "…" and "•", so they have to be decoded as
// UTF-8.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

RichLine *rich(const QString &text, QWidget *parent)
{
    auto *line = new RichLine(text, parent);
    return line;
}

// Opens the address through the platform's link opener and logs a failure under the given prefix.
// Without an opener in the services, the tap does nothing.
void openLink(const Services &services, QObject *context, const char *url)
{
    if (LinkOpener *opener = linkOpenerOf(services))
        runFor(context, opener->open(QUrl(s(url))), lcCfAccount(), s("링크 열기 실패: "));
}

// The number of bullets is the caller's choice and says nothing about the token's length: the list
// uses 4, the status page 12. Only the stored tail of the token is appended, after a space.
QString tokenBullets(const CloudflareLink &link, int bullets)
{
    return QString(bullets, QChar(0x2022)) + QLatin1Char(' ') + link.tokenTail();
}

// A card of the list, or a boxed row of the status page.
class Card : public TapTarget
{
public:
    explicit Card(QWidget *parent = nullptr)
        : TapTarget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { paintTapCard(this, 12); }
};

// A small outlined label ("터널용", a zone).
class Pill : public QWidget
{
public:
    // The role is compared by member pointer. `&Sem::accent` gives accent text, fill and border;
    // any other role gives normal text on a plain surface. A suffix, such as the pending mark of a
    // zone, follows in a muted colour inside the same outline.
    Pill(const QString &text, SemRole role, QWidget *parent, const QString &suffix = {})
        : QWidget(parent)
        , m_role(role)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(0);
        auto *label = new StyledText(text, this);
        label->size(12).weight(600).role(role == &Sem::accent ? &Sem::accent : &Sem::text);
        row->addWidget(label);
        if (!suffix.isEmpty()) {
            auto *more = new StyledText(suffix, this);
            more->size(12).role(&Sem::muted);
            row->addWidget(more);
        }
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours are looked up on each paint from the stored role rather than kept, so a repaint
        // after a theme change picks up the new ones.
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool accent = m_role == &Sem::accent;
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, accent ? sem.accentBg : sem.surface,
                        accent ? sem.accentLine : sem.lineStrong);
    }

private:
    SemRole m_role;
};

// One box of `CfFields`.
class FieldBox : public QWidget
{
public:
    // `wide` stands for a free text field: a larger minimum width and no chevron. Otherwise the
    // box looks like a dropdown.
    FieldBox(const QString &text, bool wide, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_wide(wide)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(kestrowTextIn(Qt::black, 13, false, 500).font());
        // The 24 pixels are the 12-pixel insets on both sides in `paintEvent`, and a dropdown gets
        // 20 more for its chevron. A text 80.3 pixels wide gives 81 + 24 + 20 = 125; one of 50
        // gives 94 and is raised to the minimum of 120. Insets and sum must change together, and
        // the font here must match the painted one, or the text is cut off.
        const int text = int(std::ceil(fm.horizontalAdvance(m_text))) + 24 + (m_wide ? 0 : 20);
        return {std::max(text, m_wide ? 240 : 120), 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, sem.surface, sem.lineStrong);
        p.setFont(kestrowTextIn(Qt::black, 13, false, 500).font());
        p.setPen(sem.text);
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        if (!m_wide) {
            p.setPen(QPen(sem.muted, 1.5));
            // The chevron's centre lies 16 pixels from the right edge, and its arms reach 4 pixels
            // to either side. It therefore ends 12 pixels from the edge, matching the text inset
            // on the left.
            const QPointF c(width() - 16, height() / 2.0);
            p.drawPolyline(QPolygonF{{c.x() - 4, c.y() - 2}, {c.x(), c.y() + 2}, {c.x() + 4, c.y() - 2}});
        }
    }

private:
    QString m_text;
    bool m_wide;
};

// One account of a token that reaches several: a radio with the account's name. A tap reports;
// the owner sets the state.
class AccountChoice : public TapTarget
{
public:
    AccountChoice(bool chosen, const QString &name, QWidget *parent)
        : TapTarget(parent)
        , m_name(name)
    {
        setCheckable(true);
        setChecked(chosen);
        setAccessibleName(name);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(kestrowTextIn(Qt::black, 13).font());
        // The 28 is the x position at which `paintEvent` starts the name, and 4 pixels are spare
        // at the end. A name 100.2 pixels wide gives 129 + 4 = 133.
        return {int(std::ceil(28 + fm.horizontalAdvance(m_name))) + 4, 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintStateLayer(p, QRectF(rect()), 4, sem);
        // With its centre at 10 and a radius of 8, the ring covers x from 2 to 18, which leaves a
        // 10-pixel gap before the name at 28.
        const QPointF c(10, height() / 2.0);
        p.setPen(QPen(isChecked() ? sem.accent : sem.lineStrong, 1.5));
        p.setBrush(sem.surface);
        p.drawEllipse(c, 8, 8);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(sem.accent);
            p.drawEllipse(c, 4, 4);
        }
        drawTextLine(p, kestrowTextIn(sem.text, 13), 28, c.y(), m_name);
    }

private:
    QString m_name;
};

// A ticked line with its link under the text, the link set in past the tick.
QWidget *tickedWithLink(RichLine *line, QWidget *link)
{
    // The box starts without a parent, so the caller has to place it in a container that adopts
    // it. The line and the link may also come in without one: `CfChecked` adopts the line, and the
    // link is reparented below.
    auto *box = new QWidget;
    auto *column = tightColumn(box, 2);
    column->addWidget(new CfChecked(line, box));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(22, 0, 0, 0);
    link->setParent(box);
    row->addWidget(link);
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

// `CfProblems::rebuild` casts the result back to `RichNote` to reach its text line, so this must
// go on returning that type.
QWidget *noteWithRich(const QString &text, TermNoteKind kind, QWidget *parent)
{
    auto *note = new RichNote(text, kind, parent);
    return note;
}

// True once the link is gone; false when the person said no or the page went meanwhile (the link
// then stays).
QCoro::Task<bool> removeLink(QPointer<QWidget> page, const Services *services, CloudflareLink link)
{
    // The page is held in a `QPointer` and the link by value because both are used across
    // suspensions: the page can be destroyed while the question is open, and the service's own
    // list can change.
    const AppLocalizations &l10n = AppLocalizations::of(page);
    Confirmation question{.title = l10n.cfRemoveTitle(link.shownName()),
                          .body = link.tunnel ? l10n.cfaRemoveTunnelBody() : l10n.cfaRemoveBody(),
                          .confirmLabel = l10n.cfaDisconnect(),
                          .kind = TermButtonKind::danger};
    auto asking = confirm(page, question);
    const bool yes = co_await asking;
    if (!yes || !page)
        co_return false;
    // The link used for the tunnel needs two steps before it goes: the previews are switched off,
    // then this machine's tunnel is forgotten. The disconnect comes last, so both steps run while
    // the account is still linked.
    if (link.tunnel) {
        if (PreviewBook *book = services->find<PreviewBook>()) {
            auto switchingOff = book->disableAll();
            co_await switchingOff;
        }
        // Switching off can take time, so the page is tested again. If it has gone, the tunnel and
        // the link stay, though the previews are already off. From here on the page is not tested
        // any more and the removal runs to its end.
        if (!page)
            co_return false;
        if (ThisMachineTunnel *tunnel = services->find<ThisMachineTunnel>()) {
            auto forgetting = tunnel->forget();
            co_await forgetting;
        }
    }
    CloudflareConnection *connection = services->find<CloudflareConnection>();
    if (!connection)
        co_return false;
    auto disconnecting = connection->disconnect(link.id);
    co_await disconnecting;
    co_return true;
}

} // namespace

// Checks the token and then links it using the result of that same check. Without a check result
// nothing is linked and none is returned; otherwise the return value is whatever `connect` gives.
// Token and account id are taken by value so they last across the suspensions, but `connection` is
// a plain pointer and must outlive the call.
QCoro::Task<std::optional<QString>> cfCheckAndLink(CloudflareConnection *connection, QString token,
                                                   std::optional<QString> chosen)
{
    auto checking = connection->check(token, chosen);
    const std::optional<CfCheck> check = co_await checking;
    if (!check)
        co_return std::nullopt;
    auto linking = connection->connect(token, *check);
    const std::optional<QString> id = co_await linking;
    co_return id;
}

QString cfStepTitle(const AppLocalizations &l10n, int step)
{
    // Steps count from 0 here, while the button in `CfProblems` shows them from 1. The default
    // branch serves step 7, so a number out of range also gets the last title.
    switch (step) {
    case 0:
        return l10n.cfaStep0();
    case 1:
        return l10n.cfaStep1();
    case 2:
        return l10n.cfaStep2();
    case 3:
        return l10n.cfaStep3();
    case 4:
        return l10n.cfaStep4();
    case 5:
        return l10n.cfaStep5();
    case 6:
        return l10n.cfaStep6();
    default:
        return l10n.cfaStep7();
    }
}

// Counts just the entries equal to true. One that was refused adds nothing, and neither does one
// that is absent from the map, so a check with five granted and one refused gives 5.
int cfGrantedCount(const CfCheck &check)
{
    int granted = 0;
    for (const auto &[permission, value] : check.permissions) {
        if (value == true)
            ++granted;
    }
    return granted;
}

// ---- Small views

CfChecked::CfChecked(RichLine *line, QWidget *parent)
    : QWidget(parent)
{
    // The view becomes the line's parent, so a line created without one is owned from here on. The
    // tick is aligned to the top so that it stays beside the first row when the text wraps.
    auto *row = tightRow(this, 8);
    auto *tick = new StyledText(s("✓"), this);
    tick->size(14).weight(700).role(&Sem::ok);
    row->addWidget(tick, 0, Qt::AlignTop);
    line->setParent(this);
    row->addWidget(line, 1);
}

CfFields::CfFields(QStringList texts, bool wide, QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
{
    auto *flow = new FlowLayout(this, 8, 8);
    for (const QString &t : m_texts)
        flow->addWidget(new FieldBox(t, wide, this));
}

CfTokenInput::CfTokenInput(const Services &services, const AppLocalizations &l10n, QString *token,
                           std::function<void()> check, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_token(token)
    , m_onCheck(std::move(check))
{
    auto *row = tightRow(this, 8);
    m_field = new TermTextInput({.hint = l10n.cfaPaste(), .obscure = true, .autofocus = true}, this);
    m_field->setObjectName(s("cfToken"));
    // The stored text goes in before `textChanged` is connected. The handler calls `refresh`,
    // which needs `m_check`, and the button is created only further down.
    m_field->setText(*m_token);
    m_field->setOnSubmitted([this](const QString &) {
        // Enter obeys the same rule as the button: `refresh` takes the button's callback away when
        // the token is blank or a check is running, and then Enter does nothing either.
        if (m_check->hasCallback())
            m_onCheck();
    });
    row->addWidget(m_field, 1);
    m_check = new TermButton(l10n.cfaCheck(), {.primary = true}, this);
    m_check->setObjectName(s("cfTokenCheck"));
    row->addWidget(m_check);
    // Edits go straight into the owner's string, which is how the token outlives this widget when
    // the guide changes step. That string must outlive the widget in turn.
    connect(m_field, &TermTextInput::textChanged, this, [this](const QString &text) {
        *m_token = text;
        refresh();
    });
    if (auto *connection = services.find<CloudflareConnection>())
        connect(connection, &NotifyingService::changed, this, [this] { refresh(); });
    refresh();
}

void CfTokenInput::refresh()
{
    const auto *connection = m_services.find<CloudflareConnection>();
    const bool checking = connection && connection->checking();
    m_check->setBusy(checking);
    // Trimming is used just for this test; the stored token keeps its spaces. A field holding
    // three blanks counts as empty. An empty function passed to the button is what marks it as not
    // pressable.
    const bool ready = !checking && !m_token->trimmed().isEmpty() && m_onCheck;
    m_check->setOnPressed(ready ? m_onCheck : std::function<void()>());
}

CfProblems::CfProblems(const Services &services, const AppLocalizations &l10n, CfGo go, std::optional<QString> chosen,
                       CfPick pick, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_go(std::move(go))
    , m_chosen(std::move(chosen))
    , m_pick(std::move(pick))
{
    // `m_chosen` is fixed for the lifetime of this view, so marking another account as chosen
    // takes a new `CfProblems`. With an empty `pick` the view never offers accounts to choose
    // from.
    setObjectName(s("cfProblems"));
    m_column = tightColumn(this, 8);
    if (auto *connection = services.find<CloudflareConnection>())
        connect(connection, &NotifyingService::changed, this, [this] { rebuild(); });
    rebuild();
}

QString CfProblems::text() const
{
    return m_line ? m_line->shownText() : QString();
}

// Shows at most one problem. Nothing appears while a check runs; a failed request comes before the
// last check's result; and within that result the first matching branch wins. `m_step` is set just
// where a guide step can help, and it decides whether the button appears below the note.
void CfProblems::rebuild()
{
    clearColumn(m_column);
    // These point at widgets the cleared column held, so they are reset before any early return;
    // otherwise `text()` could follow a stale pointer.
    m_line = nullptr;
    m_step.reset();
    m_stepButton = nullptr;
    const auto *connection = m_services.find<CloudflareConnection>();
    if (!connection || connection->checking())
        return;
    QString text;
    TermNoteKind kind = TermNoteKind::error;
    if (const std::optional<CloudflareFailure> &failure = connection->failure()) {
        switch (failure->kind) {
        case CloudflareFailureKind::offline:
            text = m_l10n.cfaOffline();
            break;
        case CloudflareFailureKind::unauthorized:
            text = m_l10n.cfaUnauthorized();
            break;
        // Other failures show their numbers: status 403 with code 1000 gives "403 · 1000", and
        // status 403 alone gives "403".
        default: {
            QString detail = failure->status ? QString::number(*failure->status) : QString();
            if (failure->code)
                detail += s(" · ") + QString::number(*failure->code);
            text = m_l10n.cfOther(detail);
        }
        }
    } else if (const std::optional<CfCheck> check = connection->lastCheck()) {
        // A permission missing from the map counts as not granted here, the same as one that is
        // present and false.
        const auto granted = check->permissions.find(CfPermission::zoneRead);
        const bool zoneRead = granted != check->permissions.end() && granted->second == true;
        // The order matters: the token's own state comes first, then the account, then Zone Read,
        // then the zones. An empty zone list is thus reported as "no zones" only once Zone Read is
        // known to be granted. A disabled token gets a note but no step.
        if (check->status == CfTokenStatus::invalid) {
            text = m_l10n.cfaUnauthorized();
            m_step = 7;
        } else if (check->status == CfTokenStatus::expired) {
            text = m_l10n.cfaExpired();
            m_step = 6;
        } else if (check->status == CfTokenStatus::disabled) {
            text = m_l10n.cfaDisabled();
        } else if (!check->account) {
            // Several accounts can be offered only when the owner passed a `pick`. Without one, as
            // on the status page, the same check falls through to the "no account" note and step
            // 4.
            if (check->accounts.size() > 1 && m_pick) {
                m_column->addWidget(noteWithRich(m_l10n.cfaManyAccounts(), TermNoteKind::warn, this));
                // The column was cleared at the top, so the note just added is item 0. Adding
                // anything before it would break this cast.
                m_line = static_cast<RichNote *>(m_column->itemAt(0)->widget())->line();
                for (const CfAccount &account : check->accounts) {
                    const QString id = account.id;
                    // An account without a name is shown by its id. When nothing has been chosen
                    // yet, `m_chosen` is empty, equals no id, and all radios start unmarked.
                    auto *choice = new AccountChoice(m_chosen == id, account.name.isEmpty() ? id : account.name, this);
                    choice->setObjectName(s("cfAccountChoice_") + id);
                    connect(choice, &QAbstractButton::clicked, this, [this, id] { m_pick(id); });
                    m_column->addWidget(choice, 0, Qt::AlignLeft);
                }
                // The choice replaces the usual note and step button, so the shared part below
                // must not run.
                return;
            }
            text = m_l10n.cfaNoAccount();
            m_step = 4;
        } else if (!zoneRead) {
            text = m_l10n.cfaNoZoneRead();
            m_step = 3;
        } else if (check->zones.empty()) {
            text = m_l10n.cfaNoZones();
            m_step = 5;
        }
    }
    // No text means that there was no check yet or that the last one found nothing to report; the
    // view then stays empty.
    if (text.isEmpty())
        return;
    auto *note = new RichNote(text, kind, this);
    m_line = note->line();
    m_column->addWidget(note);
    if (m_step) {
        QHBoxLayout *row = addPlainRow(m_column, 12);
        // The callback gets its own copy because a later `rebuild` resets `m_step`. For a missing
        // Zone Read the step is 3: the button reads 4 and jumps to index 3.
        const int step = *m_step;
        m_stepButton = new TermButton(m_l10n.cfGoStep(step + 1, cfStepTitle(m_l10n, step)),
                                      {.onPressed = [this, step] { m_go(step); }, .small = true}, this);
        m_stepButton->setObjectName(s("cfGoStep"));
        row->addWidget(m_stepButton, 0, Qt::AlignTop);
        row->addWidget(mutedNote(m_l10n.cfaFixHint(), this, 12), 1);
    }
}

// ---- The list

CfAccountSection::CfAccountSection(const Services &services, const AppLocalizations &l10n,
                                   std::function<void(QString)> open, std::function<void()> add, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_open(std::move(open))
    , m_onAdd(std::move(add))
{
    setObjectName(s("cfAccountSection"));
    m_column = tightColumn(this, 10);
    // Changes go through `m_rebuild`, so several signals in a row can share one redraw. The first
    // build runs directly so that the section is filled as soon as it exists.
    if (auto *connection = services.find<CloudflareConnection>())
        connect(connection, &NotifyingService::changed, this, [this] { m_rebuild.schedule(); });
    rebuild();
}

QList<QWidget *> CfAccountSection::cards() const
{
    QList<QWidget *> out;
    for (QWidget *w : findChildren<QWidget *>()) {
        // The underscore is part of the test: the labels inside a card are named "cfCardToken",
        // "cfCardZones" and "cfCardPerms" and must not be counted as cards.
        if (w->objectName().startsWith(s("cfCard_")))
            out << w;
    }
    return out;
}

void CfAccountSection::rebuild()
{
    // This run already draws the current state, so a redraw still waiting would only repeat it.
    m_rebuild.cancel();
    clearColumn(m_column);
    QHBoxLayout *head = addSectionHead(m_column, this, m_l10n.cfaTitle());
    m_add = new TermButton(m_l10n.cfaAdd(),
                           {.onPressed =
                                [this] {
                                    if (m_onAdd)
                                        m_onAdd();
                                },
                            .primary = true},
                           this);
    m_add->setObjectName(s("cfAdd"));
    head->addWidget(m_add);

    const auto *connection = m_services.find<CloudflareConnection>();
    const std::vector<CloudflareLink> links = connection ? connection->links() : std::vector<CloudflareLink>();
    // A missing connection gives an empty list and leaves here too, which is why the loop below
    // may use `connection` without testing it.
    if (links.empty()) {
        m_column->addWidget(mutedNote(m_l10n.cfaNone(), this));
        m_column->addStretch(1);
        return;
    }
    for (const CloudflareLink &link : links) {
        auto *card = new Card(this);
        card->setObjectName(s("cfCard_") + link.id);
        card->setAccessibleName(link.shownName());
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *name = new StyledText(link.shownName(), card);
        name->size(14).weight(600).maxLines(1);
        row->addWidget(name);
        if (link.tunnel)
            row->addWidget(new Pill(m_l10n.cfaTunnelPill(), &Sem::accent, card));
        auto *token = new StyledText(tokenBullets(link, 4), card);
        token->setObjectName(s("cfCardToken"));
        token->size(12).mono().role(&Sem::muted);
        row->addWidget(token);
        row->addStretch(1);
        // A link without a check result yet gets no zone count, and "…" in place of the permission
        // count; both fill in on a later redraw.
        const std::optional<CfCheck> check = connection->checkOf(link.id);
        if (check) {
            auto *zones = new StyledText(m_l10n.cfZonesCount(qint64(check->zones.size())), card);
            zones->setObjectName(s("cfCardZones"));
            zones->size(12).role(&Sem::textSub);
            row->addWidget(zones);
        }
        auto *perms = new StyledText(check ? m_l10n.cfPermsCount(cfGrantedCount(*check)) : s("…"), card);
        perms->setObjectName(s("cfCardPerms"));
        perms->size(12).role(&Sem::textSub);
        row->addWidget(perms);
        // `link` refers into a list that is local to this function, while the tap comes later, so
        // the callback keeps a copy of the id.
        const QString id = link.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] {
            if (m_open)
                m_open(id);
        });
        m_column->addWidget(card);
    }
    m_column->addWidget(mutedNote(m_l10n.cfaOneTunnel(), this, 12));
    m_column->addStretch(1);
}

// ---- The status page

CfStatus::CfStatus(const Services &services, const AppLocalizations &l10n, QString linkId, CfGo go,
                   std::function<void()> back, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_id(std::move(linkId))
    , m_go(std::move(go))
    , m_back(std::move(back))
{
    setObjectName(s("cfStatus"));
    m_column = tightColumn(this, 14);
    // The page also listens to the preview book because the number of previews that are on decides
    // whether the tunnel can move to this account and which line stands beside the buttons.
    auto later = [this] { m_rebuild.schedule(); };
    if (auto *connection = services.find<CloudflareConnection>())
        connect(connection, &NotifyingService::changed, this, later);
    if (auto *book = services.find<PreviewBook>())
        connect(book, &NotifyingService::changed, this, later);
    rebuild();
}

void CfStatus::rebuild()
{
    m_rebuild.cancel();
    clearColumn(m_column);
    // The accessors must not return widgets of the previous build. If the link is gone, the
    // function returns early and these stay null.
    m_recheck = m_makeTunnel = m_remove = nullptr;
    m_actionLine = nullptr;
    m_problems = nullptr;
    m_permLines.clear();
    auto *connection = m_services.find<CloudflareConnection>();
    std::optional<CloudflareLink> found;
    // The page keeps just the id and looks the link up on each build, so a rename or a change of
    // the tunnel account shows on the next redraw.
    if (connection) {
        for (const CloudflareLink &l : connection->links()) {
            if (l.id == m_id)
                found = l;
        }
    }
    auto *back = textLink(
        m_l10n.cfaBack(), [this] { m_back(); }, this);
    back->setObjectName(s("cfBack"));
    m_column->addWidget(back, 0, Qt::AlignLeft);
    // With the link gone just the back link remains. Past this point `connection` cannot be null,
    // since a link was found through it.
    if (!found)
        return;
    const CloudflareLink link = *found;

    QHBoxLayout *head = addPlainRow(m_column, 12);
    auto *name = new StyledText(link.shownName(), this);
    name->setObjectName(s("cfStatusName"));
    name->size(18).weight(700);
    head->addWidget(name);
    if (link.tunnel) {
        auto *pill = new StyledText(m_l10n.cfaTunnelPill(), this);
        pill->size(12).weight(600).role(&Sem::accent);
        head->addWidget(pill);
    }
    const QString id = link.id;
    m_recheck = addCheckedHead(
        head, this, m_l10n, {connection->checkedAtOf(id), connection->checking()},
        [this, connection, id] {
            // The result is ignored on purpose: the page takes its data from the service when
            // `changed` arrives, and this call adds only the log entry for a failure.
            runFor(
                this, connection->recheck(id), [](std::optional<CfCheck>) {}, lcCfAccount(), s("다시 확인 실패: "));
        },
        [this] { rename(); }, s("cf"));

    // Labelled rows in one card.
    auto *card = new QWidget(this);
    auto *grid = tightColumn(card, 14);

    auto *tokenBox = new QWidget(card);
    auto *tokenRow = tightRow(tokenBox, 12);
    auto *token = new StyledText(tokenBullets(link, 12), tokenBox);
    token->setObjectName(s("cfStatusToken"));
    token->size(13).mono();
    tokenRow->addWidget(token);
    // Replacing the token jumps to step 7, where it is pasted, while the link beside it starts the
    // guide again at step 0.
    tokenRow->addWidget(
        new TermButton(m_l10n.cfaReplace(), {.onPressed = [this] { m_go(7); }, .small = true}, tokenBox));
    tokenRow->addWidget(textLink(
        m_l10n.cfaHowAgain(), [this] { m_go(0); }, tokenBox));
    tokenRow->addStretch(1);
    addLabelledRow(grid, m_l10n.cfaToken(), tokenBox);

    auto *account = new StyledText(link.accountName.isEmpty() ? link.accountId : link.accountName, card);
    account->size(13);
    addLabelledRow(grid, m_l10n.cfaAccount(), account);

    const std::optional<CfCheck> check = connection->checkOf(link.id);
    auto *zonesBox = new QWidget(card);
    auto *zonesColumn = tightColumn(zonesBox, 6);
    if (!check) {
        auto *waiting = new StyledText(s("…"), zonesBox);
        waiting->setObjectName(s("cfStatusZones"));
        zonesColumn->addWidget(waiting);
    } else {
        auto *chips = new QWidget(zonesBox);
        auto *flow = new FlowLayout(chips, 6, 6);
        // One zone that is not active is enough for the note under the chips. With one active and
        // one waiting zone, only the second chip carries the suffix, and the note appears once.
        bool pending = false;
        for (const CfZone &z : check->zones) {
            pending = pending || !z.active;
            flow->addWidget(new Pill(z.name, &Sem::text, chips, z.active ? QString() : s(" · ") + m_l10n.cfaPending()));
        }
        zonesColumn->addWidget(chips);
        if (pending)
            zonesColumn->addWidget(mutedNote(m_l10n.cfaPendingNote(), zonesBox, 12));
    }
    addLabelledRow(grid, m_l10n.cfaZones(), zonesBox);

    auto *permsBox = new QWidget(card);
    auto *permsColumn = tightColumn(permsBox, 4);
    for (const PermissionLine &p : kPermissionLines) {
        // Three cases: without a check the value stays empty and the text is plain; with a check
        // that has no entry for this permission it stays empty and the text adds that it is asked
        // on first use; otherwise the check's answer is shown.
        std::optional<bool> value;
        if (check) {
            if (auto it = check->permissions.find(p.permission); it != check->permissions.end())
                value = it->second;
        }
        QString use = (m_l10n.*p.use)();
        if (check && !value)
            use += s(" · ") + m_l10n.cfaAskFirstUse();
        auto *label = new StyledText(s(p.label), permsBox);
        label->size(13).weight(500);
        label->setFixedWidth(200);
        m_permLines << addPermissionLine(permsColumn, value, s("–"), label, use);
    }
    permsColumn->addSpacing(4);
    permsColumn->addWidget(mutedNote(m_l10n.cfaPermsNote(), permsBox, 12));
    addLabelledRow(grid, m_l10n.cfaPerms(), permsBox);

    // The program and tunnel rows describe this machine's tunnel, so they appear just for the
    // account marked as carrying it.
    if (link.tunnel) {
        addLabelledRow(grid, m_l10n.cfaProgram(), new CloudflaredLine(m_services, m_l10n, card));
        addLabelledRow(grid, m_l10n.cfaThisMachine(), new TunnelLine(m_services, m_l10n, card));
    }
    m_column->addWidget(new SunkenBox({card}, this));

    // No chosen account and no pick callback, so the page explains a problem but offers no account
    // choice. The note follows the connection's last check or failure, not `m_id`.
    m_problems = new CfProblems(m_services, m_l10n, m_go, std::nullopt, {}, this);
    m_column->addWidget(m_problems);

    const PreviewBook *book = m_services.find<PreviewBook>();
    const int on = book ? book->onCount() : 0;
    QHBoxLayout *actions = addPlainRow(m_column, 10);
    if (!link.tunnel) {
        m_makeTunnel = new TermButton(m_l10n.cfaMakeTunnel(), {}, this);
        m_makeTunnel->setObjectName(s("cfMakeTunnel"));
        // The tunnel can move to another account only while no preview is on. Otherwise the button
        // stays visible without a callback, and the line chosen below says why.
        if (on == 0)
            m_makeTunnel->setOnPressed([this, connection, id] {
                runFor(this, connection->setTunnel(id), lcCfAccount(), s("터널용 계정 바꾸기 실패: "));
            });
        actions->addWidget(m_makeTunnel);
    }
    m_remove =
        new TermButton(m_l10n.cfaRemove(), {.onPressed = [this] { remove(); }, .kind = TermButtonKind::danger}, this);
    m_remove->setObjectName(s("cfRemove"));
    actions->addWidget(m_remove);
    // With two previews on, an account without the tunnel shows the locked text, while the tunnel
    // account shows the removal note because it has no button to explain.
    m_actionLine = mutedNote(!link.tunnel && on > 0 ? m_l10n.cfaTunnelLocked() : m_l10n.cfaRemoveNote(), this, 12);
    m_actionLine->setObjectName(s("cfActionLine"));
    actions->addWidget(m_actionLine, 1);
    m_column->addStretch(1);
}

// Looks the link up again by id, so a link that has gone in the meantime opens no dialog. The
// field starts with the stored `name`, not the `shownName()` used in the headings.
void CfStatus::rename()
{
    const auto *connection = m_services.find<CloudflareConnection>();
    if (!connection)
        return;
    for (const CloudflareLink &l : connection->links()) {
        if (l.id == m_id)
            runFor(this,
                   renameLinked<CloudflareConnection>(
                       this, &m_services, {.hint = m_l10n.cfaRenameHint(), .name = l.name, .prefix = s("cf")}, l.id),
                   lcCfAccount(), s("계정 이름 바꾸기 실패: "));
    }
}

void CfStatus::remove()
{
    const auto *connection = m_services.find<CloudflareConnection>();
    if (!connection)
        return;
    for (const CloudflareLink &l : connection->links()) {
        if (l.id != m_id)
            continue;
        // `removeLink` takes its own copy of `l`, so it does not depend on this list once the loop
        // has ended. The page goes back only after a real removal; a refusal leaves it as it is.
        runFor(
            this, removeLink(this, &m_services, l),
            [this](bool removed) {
                if (removed)
                    m_back();
            },
            lcCfAccount(), s("계정 빼기 실패: "));
        return;
    }
}

// ---- The guide

CfGuide::CfGuide(const Services &services, const AppLocalizations &l10n, int step, CfGo go, QString *token,
                 std::function<void()> check, std::optional<QString> chosen, CfPick pick, std::function<void()> back,
                 QWidget *parent)
    : QWidget(parent)
    , m_step(std::clamp(step, 0, cfGuideSteps - 1))
{
    // The step is clamped before anything is built: -1 shows step 0, and a number past the end
    // shows the last step. Moving to another step needs a new `CfGuide`, as this body is built
    // once.
    setObjectName(s("cfGuide"));
    auto *column = tightColumn(this, 14);
    addGuideHead(column, this, l10n, cfGuideSteps, m_step, &cfStepTitle, go, back, s("cf"));

    auto *body = new QWidget(this);
    body->setObjectName(s("cfStepBody"));
    auto *lines = tightColumn(body, 12);
    auto say = [&](const QString &text) { lines->addWidget(rich(text, body)); };
    // The link callbacks run after this constructor has returned, so they carry this pointer by
    // value. The services have to outlive the page.
    const Services *svc = &services;
    switch (m_step) {
    case 0: {
        say(l10n.cfaS0Intro());
        // Created without a parent; `tickedWithLink` adopts it together with the line.
        auto *signUp = textLink(l10n.cfaS0SignUp(), [svc, this] { openLink(*svc, this, kSignUp); });
        signUp->setObjectName(s("cfSignUp"));
        QWidget *account = tickedWithLink(rich(l10n.cfaS0Account(), nullptr), signUp);
        auto *howTo = textLink(l10n.cfaS0DomainHow(), [svc, this] { openLink(*svc, this, kAddSite); });
        QWidget *domain = tickedWithLink(rich(l10n.cfaS0Domain(), nullptr), howTo);
        domain->setContentsMargins(0, 8, 0, 0);
        lines->addWidget(new SunkenBox({account, domain}, body));
        lines->addWidget(mutedNote(l10n.cfaS0Token(), body));
        break;
    }
    case 1: {
        say(l10n.cfaS1Intro());
        auto *open = new TermButton(
            l10n.cfaS1Open(), {.onPressed = [svc, this] { openLink(*svc, this, kTokens); }, .primary = true}, body);
        open->setObjectName(s("cfOpenTokens"));
        lines->addWidget(open, 0, Qt::AlignLeft);
        say(l10n.cfaS1Then());
        lines->addWidget(new RichNote(l10n.cfaS1Warn(), TermNoteKind::warn, body));
        break;
    }
    case 2:
        say(l10n.cfaS2Intro());
        lines->addWidget(new CfFields({s("velmar-terminal")}, true, body));
        break;
    case 3:
        say(l10n.cfaS3Intro());
        for (const PermissionBoxes &p : kStep3Lines) {
            say((l10n.*p.heading)());
            lines->addWidget(new CfFields({s(p.boxes[0]), s(p.boxes[1]), s(p.boxes[2])}, false, body));
        }
        lines->addWidget(mutedNote(l10n.cfaS3Note(), body));
        break;
    case 4:
        say(l10n.cfaS4Intro());
        lines->addWidget(new CfFields({s("Include"), s(kSampleAccount)}, false, body));
        lines->addWidget(new RichNote(l10n.cfaS4Warn(), TermNoteKind::warn, body));
        break;
    case 5:
        say(l10n.cfaS5Intro());
        lines->addWidget(new CfFields({s("Include"), s("Specific zone"), s(kSampleDomain)}, false, body));
        lines->addWidget(rich(l10n.cfaS5Note(), body));
        break;
    case 6: {
        say(l10n.cfaS6Intro());
        lines->addWidget(mutedNote(l10n.cfaS6Why(), body));
        say(l10n.cfaS6Then());
        auto *first = new StyledText(s(kSampleAccount) + s(" - Cloudflare Tunnel:Edit"));
        first->size(12).mono().wrap();
        auto *second = new StyledText(s(kSampleDomain)
                                      + s(" - DNS:Edit, Zone:Read, Zone Settings:Edit, Cache "
                                          "Purge:Purge, Firewall Services:Edit, Analytics:Read"));
        second->size(12).mono().wrap();
        lines->addWidget(new SunkenBox({first, second}, body));
        break;
    }
    // The last step is the one that builds the token field and the problem note. Both follow the
    // connection by themselves, so a check that starts or fails updates them without the guide
    // being rebuilt.
    default:
        say(l10n.cfaS7Intro());
        lines->addWidget(new RichNote(l10n.cfaS7Warn(), TermNoteKind::warn, body));
        m_token = new CfTokenInput(services, l10n, token, check, body);
        lines->addWidget(m_token);
        lines->addWidget(mutedNote(l10n.cfaS7After(), body));
        m_problems = new CfProblems(services, l10n, go, chosen, pick, body);
        lines->addWidget(m_problems);
        break;
    }
    column->addWidget(body);

    // The foot gets the step count and the current step and hands back its buttons, which are kept
    // for the accessors.
    const GuideFoot foot = addGuideFoot(column, this, l10n, cfGuideSteps, m_step, l10n.cfaHaveToken(), go, s("cf"));
    m_prev = foot.prev;
    m_paste = foot.paste;
    m_next = foot.next;
    column->addStretch(1);
}

// Searches at any depth, so lines inside ticked rows and boxes are found as well as those placed
// directly in the body.
QStringList CfGuide::lines() const
{
    QStringList out;
    for (RichLine *line : findChildren<RichLine *>())
        out << line->shownText();
    return out;
}

} // namespace vt
