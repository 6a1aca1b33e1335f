/*
 * Builds the cache and security pages of one Cloudflare zone and the dialog for a new IP rule.
 * Both pages show what `CfZoneBook` holds, start a load after the first show, and replace their
 * whole body when the book notifies them or an action ends. What must outlive a rebuild, such as
 * chosen hosts, the last message and the busy mark, therefore lives in the page and not in its
 * children. Actions run through `runFor`, mostly behind a confirmation, and look the book up again
 * before using it. The dialog returns its draft as three strings, which `showIpRule` reads back in
 * the same order.
 */
#include "features/cloud/cf_zone_views.h"

#include "app/core/services.h"
#include "app/tunnel/cloudflare_connection.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/cloud/cf_zone_labels.h"
#include "features/cloud/cloud_views.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/after_first_show.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vt {

// Shared by both pages for tasks that end in an exception; a failure that Cloudflare reports comes
// back as a value and is shown on the page instead.
Q_LOGGING_CATEGORY(lcCfZoneViews, "vt.features.cfzoneviews")

namespace {

// Upper bounds for the content width, handed to boundedScrollColumn; the security page has to fit
// the four-column rule table.
constexpr int kCacheWidth = 620;
constexpr int kSecurityWidth = 720;

// A `Clock` registered with the services takes precedence, so the one-second tick of the cache
// page can be driven by a substitute; without one the system clock is used.
Clock &viewClockOf(const Services &services)
{
    Clock *clock = services.find<Clock>();
    return clock ? *clock : SystemClock::instance();
}

// A scrolling column whose content is at most `maxWidth` wide, left-aligned.
// A text whose minimum height follows its width, so nested rows give a wrapped text every line.
class CfFitText : public StyledText
{
public:
    using StyledText::StyledText;

protected:
    // The height a wrapped text needs is known only once its width is, so the minimum follows each
    // resize. Setting it only on a change matters: a new minimum height makes the layout run
    // again, which can resize this widget once more.
    void resizeEvent(QResizeEvent *e) override
    {
        StyledText::resizeEvent(e);
        const int lines = heightForWidth(width());
        if (minimumHeight() != lines)
            setMinimumHeight(lines);
    }
};

StyledText *cfBoxHeading(const QString &text)
{
    auto *heading = new CfFitText(text);
    heading->size(14).weight(700);
    return heading;
}

StyledText *cfBoxText(const QString &text)
{
    auto *line = new CfFitText(text);
    line->size(13).lineHeight(1.5).role(&Sem::textSub).wrap();
    return line;
}

// Takes a page's old body out of its column. The deletion is deferred because a rebuild can be
// started by a click on a child of that body, such as a host chip, whose handler is still running.
// Hiding it at once keeps the old body from showing beside the new one until then. An empty
// pointer, as on the first build, is left alone.
void cfDropWidget(QVBoxLayout *column, QPointer<QWidget> &widget)
{
    if (!widget)
        return;
    column->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
    widget.clear();
}

// A box with a hairline border (warning colour while `alert`) around its children.
class CfFramedBox : public QWidget
{
public:
    // The alert state is fixed for the box's lifetime; the security page makes a new box on each
    // rebuild, so a changed level shows that way.
    CfFramedBox(bool alert, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_alert(alert)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a 1 px border on pixel centres, where it is drawn sharp, and
        // keeps it from being cut off at the widget's edge.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, sem.surface,
                        m_alert ? sem.warn : sem.line, m_alert ? 1.5 : 1.0);
    }

private:
    bool m_alert;
};

// A lock mark without action (account-wide rules).
class CfLockMark : public QWidget
{
public:
    explicit CfLockMark(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The width of 28 is also what the head of the rule table leaves free at its right end, so
        // the two must change together.
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintShellIcon(p, ShellIcon::lock, QRectF(6, 6, 16, 16), Tokens::c(this).muted);
    }
};

} // namespace

namespace cfzones {

// The look depends on `chosen` as given here, not on the button's own checked state, which a click
// flips. A tap calls `onTap`, and the cache page answers by building new chips with the new
// choice.
HostChip::HostChip(const QString &host, bool chosen, std::function<void()> onTap, QWidget *parent)
    : TapTarget(parent)
    , m_host(host)
    , m_chosen(chosen)
{
    setObjectName(QStringLiteral("cfHostChip"));
    setAccessibleName(host);
    setCheckable(true);
    setChecked(chosen);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize HostChip::sizeHint() const
{
    // The text's insets as paintEvent lays them: 11 each side, 25 on the left past the check.
    const QFontMetricsF fm(kestrowTextIn(Qt::black, 12, true, 500).font());
    // The extra width is the sum of both insets: 11 + 11 = 22 without a check, 25 + 11 = 36 with
    // one. A name 80 wide gives a chip of 102 or 116.
    return {int(std::ceil(fm.horizontalAdvance(m_host))) + (m_chosen ? 36 : 22), 28};
}

void HostChip::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, 14, m_chosen ? sem.accentBg : sem.surface, m_chosen ? sem.accent : sem.lineStrong);
    // Drawn after the box and before the text, so that the state tint covers the fill but not the
    // name.
    paintStateLayer(p, box, 14, sem);
    QRectF text = QRectF(rect()).adjusted(11, 0, -11, 0);
    if (m_chosen) {
        // The check spans 9 to 23 across; the text moved to 25 leaves a gap of 2 after it.
        paintShellIcon(p, ShellIcon::check, QRectF(9, 7, 14, 14), sem.accent);
        text.setLeft(25);
    }
    p.setFont(kestrowTextIn(Qt::black, 12, true, 500).font());
    p.setPen(m_chosen ? sem.accent : sem.text);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_host);
}

// The first build happens right here, from whatever the book already holds. Later changes of the
// book only schedule a rebuild, so several notifications close together need not each rebuild the
// page.
CacheView::CacheView(const ShellContext &context, CfZoneTarget target, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_target(std::move(target))
    , m_clock(viewClockOf(context.services))
{
    setObjectName(QStringLiteral("cache-") + m_target.zone.id);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    context.services.watch<CfZoneBook>(this, [this] { m_rebuild.schedule(); });
    afterFirstShow(this, [this] {
        CfZoneBook *book = m_context.services.find<CfZoneBook>();
        // Records that are already there, for example from another view of the same zone, are not
        // read again.
        if (book && !book->recordsOf(m_target.zone.id))
            runFor(this, book->load(m_target), lcCfZoneViews(), QStringLiteral("DNS 레코드 읽기 실패: "));
    });
    rebuild();
}

CacheView::~CacheView() = default;

// The names offered for a purge by host: proxied records of the address and alias types. A name
// with both an A and an AAAA record appears once, and the list is sorted so that chips keep their
// order between rebuilds. The result is empty both when there are no such records and when they
// have not been read, so the page shows the same text for the two cases.
QStringList CacheView::hosts() const
{
    QStringList out;
    const CfZoneBook *book = m_context.services.find<CfZoneBook>();
    const std::optional<std::vector<CfDnsRecord>> records = book ? book->recordsOf(m_target.zone.id) : std::nullopt;
    if (!records)
        return out;
    for (const CfDnsRecord &r : *records) {
        const bool web =
            r.type == QLatin1String("A") || r.type == QLatin1String("AAAA") || r.type == QLatin1String("CNAME");
        if (r.proxied && web && !out.contains(r.name))
            out << r.name;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// removeOne reports whether it found the name, so one call both tests and removes; only a name
// that was not chosen is added. The rebuild renews the chips and decides again whether the hosts
// button can be pressed.
void CacheView::toggleHost(const QString &host)
{
    if (!m_chosen.removeOne(host))
        m_chosen << host;
    rebuild();
}

// Replaces the whole body from the book's state and the page's own fields. The member pointers to
// widgets inside the body are set anew each time, because the old ones point into a body that is
// about to be deleted.
void CacheView::rebuild()
{
    // This run already shows the current state, so a rebuild still waiting would only repeat it.
    m_rebuild.cancel();
    const AppLocalizations &l10n = m_context.l10n;
    CfZoneBook *book = m_context.services.find<CfZoneBook>();
    // The wait is asked for by account, not by zone, so a purge in one zone can also hold back the
    // others of that account. Without a book there is no wait.
    const std::optional<std::chrono::microseconds> wait = book ? book->purgeWait(m_target.account) : std::nullopt;
    // One tick a second while a wait holds; the tick after it ends redraws once more and stops.
    if (wait && !m_tick)
        m_tick = m_clock.schedule(std::chrono::seconds(1), [this] {
            // Must come before the rebuild: that schedules the next tick only while `m_tick` is
            // empty, so a tick left in place would stop the countdown after one second.
            m_tick.reset();
            rebuild();
        });

    cfDropWidget(m_column, m_body);
    QVBoxLayout *column = nullptr;
    QWidget *body = boundedScrollColumn(kCacheWidth, column);
    body->setObjectName(QStringLiteral("cfCacheBody"));

    m_note = nullptr;
    // The message stays through rebuilds, including those of the countdown, until the result of a
    // later purge replaces it.
    if (m_message) {
        m_note = new TermNote(*m_message, m_success ? TermNoteKind::info : TermNoteKind::error);
        m_note->setObjectName(QStringLiteral("cfCacheMessage"));
        column->addWidget(m_note);
    }

    // During a wait the button gets an empty handler, so a press cannot start another purge before
    // the limit allows it.
    m_all =
        new TermButton(l10n.cfCachePurgeAllButton(),
                       {.onPressed = wait ? std::function<void()>() : std::function<void()>([this] { purge(true); }),
                        .kind = TermButtonKind::danger});
    m_all->setObjectName(QStringLiteral("cfPurgeAll"));
    auto *all = new SunkenBox(
        {cfBoxHeading(l10n.cfCachePurgeAllTitle()), cfBoxText(l10n.cfCachePurgeAllText(m_target.zone.name)), m_all});
    all->setObjectName(QStringLiteral("cfPurgeAllBox"));
    column->addWidget(all);

    const QStringList names = hosts();
    // Either the muted text or the row of chips; the box below takes whichever it is as its third
    // child.
    QWidget *chips = nullptr;
    if (names.isEmpty()) {
        auto *none = new CfFitText(l10n.cfCacheNoHosts());
        none->setObjectName(QStringLiteral("cfNoHosts"));
        none->size(13).role(&Sem::muted);
        chips = none;
    } else {
        chips = new QWidget;
        chips->setObjectName(QStringLiteral("cfHostChips"));
        // The chips wrap onto further lines, with gaps of 6 both ways, since a zone can have more
        // host names than fit in one row.
        auto *flow = new FlowLayout(chips, 6, 6);
        for (const QString &name : names)
            flow->addWidget(new HostChip(
                name, m_chosen.contains(name), [this, name] { toggleHost(name); }, chips));
    }
    // A purge by host needs a choice as well as the end of the wait; the purge of everything needs
    // only the latter.
    const bool canSome = !wait && !m_chosen.isEmpty();
    m_some = new TermButton(
        l10n.cfCacheHostsButton(),
        {.onPressed = canSome ? std::function<void()>([this] { purge(false); }) : std::function<void()>()});
    m_some->setObjectName(QStringLiteral("cfPurgeHosts"));
    auto *some =
        new SunkenBox({cfBoxHeading(l10n.cfCacheHostsTitle()), cfBoxText(l10n.cfCacheHostsText()), chips, m_some});
    some->setObjectName(QStringLiteral("cfPurgeHostsBox"));
    column->addWidget(some);

    QString limit = l10n.cfCacheLimit();
    if (wait) {
        // Whole seconds rounded up: a wait of 59.2 s reads 60, and the count never shows 0.
        const qint64 seconds = (wait->count() + 999999) / 1000000;
        limit += QLatin1Char(' ') + l10n.cfCacheWait(std::max<qint64>(seconds, 1));
    }
    m_limit = new CfFitText(limit);
    m_limit->setObjectName(QStringLiteral("cfPurgeLimit"));
    m_limit->size(12).role(&Sem::muted).wrap();
    column->addWidget(m_limit);
    column->addStretch(1);
    // Remembered so that the next rebuild can take this body out again.
    m_body = body;
    m_column->addWidget(body);
}

// Asks first, then purges, then shows the outcome as a note on the page. Answering no leaves the
// choice and any earlier message as they were.
void CacheView::purge(bool everything)
{
    const AppLocalizations &l10n = m_context.l10n;
    // Copied before the question is shown, so the names that are purged are exactly those the user
    // was asked about, even if the choice changes in between.
    const QStringList hosts = m_chosen;
    if (!everything && hosts.isEmpty())
        return;
    const Confirmation ask =
        everything ? Confirmation{l10n.cfCachePurgeAllAsk(m_target.zone.name), l10n.cfCachePurgeBody(), l10n.cfDelete(),
                                  TermButtonKind::danger, 440}
                   : Confirmation{l10n.cfCachePurgeHostsAsk(hosts.size()),
                                  hosts.join(QStringLiteral(" · ")) + QLatin1Char('\n') + l10n.cfCachePurgeBody(),
                                             l10n.cfDelete(), TermButtonKind::normal, 440};
    runFor(
        this, confirm(this, ask),
        [this, everything, hosts](bool yes) {
            // Looked up only after the answer, because the dialog may stay open for long and a
            // pointer taken before it might no longer hold.
            CfZoneBook *book = m_context.services.find<CfZoneBook>();
            if (!yes || !book)
                return;
            // For a purge of everything the host list is passed empty, even if chips are chosen.
            runFor(
                this, book->purge(m_target, everything, everything ? QStringList() : hosts),
                [this](const std::optional<CloudflareFailure> &failure) {
                    const AppLocalizations &l10n = m_context.l10n;
                    m_success = !failure;
                    if (!failure) {
                        m_message = l10n.cfCacheDone();
                        // The choice is dropped only on success; after a failure it stays, so the
                        // user can try again without picking the hosts anew.
                        m_chosen.clear();
                    } else if (failure->status == 429) {
                        m_message = l10n.cfCacheLimit();
                    } else if (failure->kind == CloudflareFailureKind::forbidden) {
                        m_message = l10n.cfCacheForbidden();
                    } else {
                        m_message = cfWhy(l10n, *failure);
                    }
                    rebuild();
                },
                lcCfZoneViews(), QStringLiteral("캐시 지우기 실패: "));
        },
        lcCfZoneViews());
}

// Watches the connection as well as the book, because the attack text names the security level
// kept in the account's link. Unlike the cache page it asks for a load on first show even if the
// book already holds values, which the first build shows meanwhile.
SecurityView::SecurityView(const ShellContext &context, CfZoneTarget target, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_target(std::move(target))
{
    setObjectName(QStringLiteral("sec-") + m_target.zone.id);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    context.services.watch<CfZoneBook>(this, [this] { m_rebuild.schedule(); });
    context.services.watch<CloudflareConnection>(this, [this] { m_rebuild.schedule(); });
    afterFirstShow(this, [this] {
        if (CfZoneBook *book = m_context.services.find<CfZoneBook>())
            runFor(this, book->loadSecurity(m_target), lcCfZoneViews(), QStringLiteral("보안 설정 읽기 실패: "));
    });
    rebuild();
}

// A refused permission gets a text for the part that was refused, the firewall rules or the zone
// settings, so callers must say which call failed. Other failures use the common wording.
QString SecurityView::why(const CloudflareFailure &failure, bool forRules) const
{
    const AppLocalizations &l10n = m_context.l10n;
    if (failure.kind == CloudflareFailureKind::forbidden)
        return forRules ? l10n.cfWhyFirewall() : l10n.cfWhyZoneSettings();
    return cfWhy(l10n, failure);
}

// Level and rules are read apart, each with its own error, so one part can show its content while
// the other explains a failure or is still loading.
void SecurityView::rebuild()
{
    m_rebuild.cancel();
    const AppLocalizations &l10n = m_context.l10n;
    const CfZoneBook *book = m_context.services.find<CfZoneBook>();
    const QString &zoneId = m_target.zone.id;
    const std::optional<CfSecurityLevel> level = book ? book->levelOf(zoneId) : std::nullopt;
    const std::optional<CloudflareFailure> levelError = book ? book->levelErrorOf(zoneId) : std::nullopt;
    const std::optional<std::vector<CfIpRule>> rules = book ? book->rulesOf(zoneId) : std::nullopt;
    const std::optional<CloudflareFailure> ruleError = book ? book->ruleErrorOf(zoneId) : std::nullopt;
    // The target carries a copy of the link from when the page was opened. The connection's
    // current link with the same id replaces it, so that a changed `securityBefore` is seen; if
    // the link is gone, the copy is used.
    CloudflareLink link = m_target.account;
    if (const CloudflareConnection *connection = m_context.services.find<CloudflareConnection>()) {
        for (const CloudflareLink &l : connection->links()) {
            if (l.id == link.id)
                link = l;
        }
    }

    cfDropWidget(m_column, m_body);
    QVBoxLayout *column = nullptr;
    QWidget *body = boundedScrollColumn(kSecurityWidth, column);
    body->setObjectName(QStringLiteral("cfSecurityBody"));

    m_note = nullptr;
    // Holds the last failed action, not a failed load; load errors appear in the attack box and
    // the rule section below.
    if (m_failure) {
        m_note = new TermNote(*m_failure, TermNoteKind::error, shellIcon(ShellIcon::warning));
        m_note->setObjectName(QStringLiteral("cfSecurityError"));
        column->addWidget(m_note);
    }

    // The attack box.
    const bool attacked = level && level->underAttack();
    auto *attack = new CfFramedBox(attacked);
    attack->setObjectName(QStringLiteral("cfAttackBox"));
    auto *attackLine = new QHBoxLayout(attack);
    attackLine->setContentsMargins(16, 14, 16, 14);
    attackLine->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(cfBoxHeading(l10n.cfAttackTitle()));
    // Names the level remembered for this zone, or medium when the link has none for it.
    m_attackText =
        cfBoxText(l10n.cfAttackText(secLevelName(l10n, link.securityBefore.value(zoneId, QStringLiteral("medium")))));
    m_attackText->setObjectName(QStringLiteral("cfAttackText"));
    texts->addWidget(m_attackText);
    m_status = nullptr;
    // An error is shown ahead of the note that the level cannot be edited. With neither,
    // `m_status` stays null and the box has no status line.
    if (levelError) {
        m_status = new CfFitText(why(*levelError, false));
        m_status->size(12).role(&Sem::danger).wrap();
    } else if (level && !level->editable) {
        m_status = new CfFitText(l10n.cfAttackNotEditable());
        m_status->size(12).role(&Sem::warn).wrap();
    }
    if (m_status) {
        m_status->setObjectName(QStringLiteral("cfAttackStatus"));
        texts->addWidget(m_status);
    }
    attackLine->addLayout(texts, 1);
    m_switch = nullptr;
    // The spinner stands in for the switch while a change runs and until the first load brings a
    // level or an error. After an error without a level the switch appears, off and disabled,
    // since there is nothing to change from.
    if (m_busy || (!level && !levelError)) {
        auto *spinner = new ProgressSpinner(20, attack);
        spinner->setObjectName(QStringLiteral("cfAttackBusy"));
        attackLine->addWidget(spinner, 0, Qt::AlignTop);
    } else {
        // The switch starts from the level that was read and reports each flip to `toggle`. It may
        // thus show a state that is not yet true, which the next rebuild sets right.
        m_switch = new TermSwitch(
            attacked, [this](bool on) { toggle(on); }, QString(), attack);
        m_switch->setObjectName(QStringLiteral("cfAttackSwitch"));
        m_switch->setEnabled(level && level->editable);
        attackLine->addWidget(m_switch, 0, Qt::AlignTop);
    }
    column->addWidget(attack);

    // The IP rules.
    auto *headRow = new QWidget;
    auto *headLine = new QHBoxLayout(headRow);
    headLine->setContentsMargins(0, 8, 0, 0);
    headLine->addWidget(cfBoxHeading(l10n.cfRulesTitle()));
    headLine->addStretch(1);
    // Only a refused permission takes the handler away, as adding would be refused too. Other
    // errors, and rules still loading, leave the button usable.
    const bool canAdd = !(ruleError && ruleError->kind == CloudflareFailureKind::forbidden);
    m_add = new TermButton(l10n.cfRulesAdd(), {.onPressed = canAdd ? std::function<void()>([this] { addRule(); })
                                                                   : std::function<void()>(),
                                               .primary = true});
    m_add->setObjectName(QStringLiteral("cfRuleAdd"));
    headLine->addWidget(m_add);
    column->addWidget(headRow);

    m_rulesMessage = nullptr;
    m_table = nullptr;
    // The cases exclude one another, so either the message or the table is set. An error comes
    // first, even when rules read earlier are still in the book.
    if (ruleError) {
        auto *note = new TermNote(why(*ruleError, true), TermNoteKind::warn, shellIcon(ShellIcon::warning));
        m_rulesMessage = note;
    } else if (!rules) {
        auto *text = new CfFitText(l10n.cfDnsLoading());
        text->size(13).role(&Sem::muted);
        m_rulesMessage = text;
    } else if (rules->empty()) {
        auto *text = new CfFitText(l10n.cfRulesNone());
        text->size(13).role(&Sem::muted);
        m_rulesMessage = text;
    } else {
        m_table = new QWidget;
        m_table->setObjectName(QStringLiteral("cfRuleTable"));
        auto *rows = new QVBoxLayout(m_table);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        // The head and the rows share these margins and gaps; together with the fixed widths this
        // lines up their columns, as each row has a layout of its own.
        auto rowLine = [](QWidget *row) {
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(4, 6, 4, 6);
            line->setSpacing(12);
            return line;
        };
        // Wraps a widget in a box of fixed width and pushes it to the left, so a short pill keeps
        // its own size instead of stretching over the column.
        auto fixed = [](QWidget *w, int width) {
            auto *box = new QWidget;
            auto *l = new QHBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(w);
            l->addStretch(1);
            box->setFixedWidth(width);
            return box;
        };
        auto *head = new QWidget;
        QHBoxLayout *headCells = rowLine(head);
        headCells->addWidget(fixed(headCell(l10n.cfRulesColMode(), head), 76));
        headCells->addWidget(fixed(headCell(l10n.cfRulesColTarget(), head), 160));
        headCells->addWidget(headCell(l10n.cfDnsColMemo(), head), 1);
        // Stands for the delete button or lock at the end of each row, which the head lacks;
        // without it the stretching memo column would be wider here than below.
        headCells->addSpacing(28);
        rows->addWidget(head);
        for (const CfIpRule &rule : *rules) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("cfRuleRow"));
            QHBoxLayout *cells = rowLine(row);
            // Start values for the challenge, which also cover `managed_challenge` and any mode
            // not named below. `js_challenge` changes the text but keeps the warning look.
            cfzones::Pill::Look look = cfzones::Pill::Look::warning;
            QString mode = l10n.cfRuleChallenge();
            if (rule.mode == QLatin1String("block")) {
                mode = l10n.cfRuleBlock();
                look = cfzones::Pill::Look::danger;
            } else if (rule.mode == QLatin1String("whitelist")) {
                mode = l10n.cfRuleAllow();
                look = cfzones::Pill::Look::success;
            } else if (rule.mode == QLatin1String("js_challenge")) {
                mode = l10n.cfRuleJsChallenge();
            }
            cells->addWidget(fixed(new cfzones::Pill(mode, look), 76));
            auto *value = new CfFitText(rule.value);
            value->size(13).mono().maxLines(1);
            // The cell shows one line at most, so the tooltip gives the whole value, such as a
            // long IPv6 range.
            value->setToolTip(rule.value);
            cells->addWidget(fixed(value, 160));
            QString notes = rule.notes;
            if (!rule.zoneScope)
                notes = notes.isEmpty() ? l10n.cfRuleAccount() : notes + QStringLiteral(" · ") + l10n.cfRuleAccount();
            auto *notesText = new CfFitText(notes);
            notesText->setObjectName(QStringLiteral("cfRuleNotes"));
            notesText->size(13).role(&Sem::textSub).maxLines(1);
            notesText->setToolTip(notes);
            cells->addWidget(notesText, 1);
            // Only a rule of this zone can be deleted here. One set for the whole account would
            // change other zones too, so its row ends in a lock.
            if (rule.zoneScope) {
                // The handler keeps its own copy of the rule, because `rule` refers into a list
                // that ends with this rebuild, long before the button is pressed.
                QWidget *del = dangerIconButton(
                    l10n.cfDelete(), [this, rule] { deleteRule(rule); }, row);
                del->setObjectName(QStringLiteral("cfRuleDelete"));
                cells->addWidget(del);
            } else {
                auto *lock = new CfLockMark(row);
                lock->setObjectName(QStringLiteral("cfRuleLock"));
                lock->setToolTip(l10n.cfRuleAccount());
                cells->addWidget(lock);
            }
            rows->addWidget(row);
        }
        column->addWidget(new SunkenBox({m_table}));
    }
    if (m_rulesMessage) {
        m_rulesMessage->setObjectName(QStringLiteral("cfRulesMessage"));
        column->addWidget(m_rulesMessage);
    }
    auto *footer = new CfFitText(l10n.cfRulesAllowNote());
    footer->size(12).role(&Sem::muted).wrap();
    column->addWidget(footer);
    column->addStretch(1);
    m_body = body;
    m_column->addWidget(body);
}

// Turning the mode off runs at once, turning it on asks first. While a change is running, further
// calls are ignored.
void SecurityView::toggle(bool on)
{
    if (m_busy)
        return;
    const AppLocalizations &l10n = m_context.l10n;
    // Captures by value, as the confirmation may call it after `toggle` has returned.
    auto run = [this, on] {
        CfZoneBook *book = m_context.services.find<CfZoneBook>();
        if (!book)
            return;
        // Set before the rebuild, which reads it to put the spinner where the switch was, so a
        // second change cannot be started from the page.
        m_busy = true;
        rebuild();
        runFor(
            this, book->setUnderAttack(m_target, on),
            [this](const std::optional<CloudflareFailure> &failure) {
                // Cleared before the rebuild, or the spinner would stay. A success also removes
                // the note of an earlier failure.
                m_busy = false;
                m_failure = failure ? std::optional<QString>(why(*failure, false)) : std::nullopt;
                rebuild();
            },
            [this](std::exception_ptr error) {
                qCWarning(lcCfZoneViews).noquote() << "공격 대응 모드 전환 실패:" << describeException(error);
                m_busy = false;
                rebuild();
            });
    };
    if (!on) {
        run();
        return;
    }
    const Confirmation ask{l10n.cfAttackAsk(m_target.zone.name), l10n.cfAttackAskBody(), l10n.cfAttackOn(),
                           TermButtonKind::primary, 440};
    runFor(
        this, confirm(this, ask),
        [this, run](bool yes) {
            if (yes)
                run();
            else
                rebuild(); // the switch goes back to the level
        },
        lcCfZoneViews());
}

// The rule is copied into the handlers, since the caller's object belongs to a row's button that a
// rebuild may delete while the question is open.
void SecurityView::deleteRule(const CfIpRule &rule)
{
    const AppLocalizations &l10n = m_context.l10n;
    const Confirmation ask{l10n.cfRuleDeleteAsk(rule.value), {}, l10n.cfDelete(), TermButtonKind::danger, 440};
    runFor(
        this, confirm(this, ask),
        [this, rule](bool yes) {
            CfZoneBook *book = m_context.services.find<CfZoneBook>();
            if (!yes || !book)
                return;
            runFor(
                this, book->deleteRule(m_target, rule),
                [this](const std::optional<CloudflareFailure> &failure) {
                    // `true` picks the firewall wording for a refused permission. A success clears
                    // the note, whichever action it came from.
                    m_failure = failure ? std::optional<QString>(why(*failure, true)) : std::nullopt;
                    rebuild();
                },
                lcCfZoneViews(), QStringLiteral("IP 규칙 삭제 실패: "));
        },
        lcCfZoneViews());
}

// Runs in up to three steps: the dialog gives a draft, an allow rule is asked about once more,
// then the book adds it. Leaving at either of the first two steps changes nothing.
void SecurityView::addRule()
{
    runFor(
        this, showIpRule(this),
        [this](const std::optional<CfRuleDraft> &draft) {
            if (!draft)
                return;
            const CfRuleDraft rule = *draft;
            // Holds its own copy of the rule, because it may run only after the second question,
            // when the draft passed to this handler no longer exists.
            auto add = [this, rule] {
                CfZoneBook *book = m_context.services.find<CfZoneBook>();
                if (!book)
                    return;
                runFor(
                    this, book->addRule(m_target, rule.mode, rule.notes, rule.value),
                    [this](const std::optional<CloudflareFailure> &failure) {
                        m_failure = failure ? std::optional<QString>(why(*failure, true)) : std::nullopt;
                        rebuild();
                    },
                    lcCfZoneViews(), QStringLiteral("IP 규칙 추가 실패: "));
            };
            // Block and challenge rules are added straight away. Only `whitelist`, which lets an
            // address through, needs the extra confirmation.
            if (rule.mode != QLatin1String("whitelist")) {
                add();
                return;
            }
            const AppLocalizations &l10n = m_context.l10n;
            const Confirmation ask{l10n.cfRuleAllowAsk(rule.value), l10n.cfRuleAllowBody(), l10n.cfRuleAllow(),
                                   TermButtonKind::danger, 440};
            runFor(
                this, confirm(this, ask),
                [add](bool yes) {
                    if (yes)
                        add();
                },
                lcCfZoneViews());
        },
        lcCfZoneViews());
}

// Builds the fields in order and calls refresh last, since that touches all of them. The save
// button starts without a handler and gets one only from refresh.
RuleDialog::RuleDialog(const AppLocalizations &l10n, QWidget *parent)
    : TermDialog(l10n.cfRuleDialogTitle(), {.content = new QWidget, .maxWidth = 500}, parent)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("cfRuleDialog"));
    QVBoxLayout *column = formColumn(content());
    // The first strings are the mode values that go into the draft and are compared elsewhere in
    // this code; the second ones are only shown.
    m_modes = new TermSegmented<QString>(m_mode, {{QStringLiteral("block"), l10n.cfRuleBlock()},
                                                   {QStringLiteral("managed_challenge"), l10n.cfRuleChallenge()},
                                                    {QStringLiteral("whitelist"), l10n.cfRuleAllow()}},
                                                   [this](const QString &mode) { setMode(mode); });
    m_modes->setObjectName(QStringLiteral("cfRuleMode"));
    auto *modeBox = new QWidget;
    auto *modeColumn = formColumn(modeBox);
    auto *modeLine = new QHBoxLayout;
    modeLine->setContentsMargins(0, 0, 0, 0);
    modeLine->addWidget(m_modes);
    modeLine->addStretch(1);
    modeColumn->addLayout(modeLine);
    m_allowNote = new TermNote(l10n.cfRulesAllowNote(), TermNoteKind::warn, shellIcon(ShellIcon::warning));
    m_allowNote->setObjectName(QStringLiteral("cfRuleAllowNote"));
    // The note needs a parent of its own, because refresh hides that parent and not the note. If
    // it were `modeBox` itself, the mode choice would disappear too.
    modeColumn->addWidget(noteSlot(m_allowNote, modeBox));
    column->addWidget(formRow(l10n.cfRulesColMode(), modeBox, content()));
    column->addSpacing(14);

    auto *ipBox = new QWidget;
    auto *ipColumn = formColumn(ipBox);
    m_ip = new TermTextInput({.hint = QStringLiteral("1.2.3.4"), .autofocus = true});
    m_ip->setObjectName(QStringLiteral("cfRuleIp"));
    ipColumn->addWidget(m_ip);
    ipColumn->addSpacing(6);
    m_line = new CfFitText;
    m_line->setObjectName(QStringLiteral("cfRuleIpLine"));
    m_line->size(12).wrap();
    ipColumn->addWidget(m_line);
    column->addWidget(formRow(l10n.cfRuleFieldIp(), ipBox, content()));
    column->addSpacing(14);

    m_memo = new TermTextInput(TermTextInputOptions{});
    m_memo->setObjectName(QStringLiteral("cfRuleMemo"));
    column->addWidget(formRow(l10n.cfDnsColMemo(), m_memo, content()));

    // Closes without a result, which `showIpRule` turns into no draft.
    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    cancel->setObjectName(QStringLiteral("cfRuleCancel"));
    actionRow()->layout()->addWidget(cancel);
    m_save = new TermButton(l10n.cfSave(), {.primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("cfRuleSave"));
    actionRow()->layout()->addWidget(m_save);
    connect(m_ip, &TermTextInput::textChanged, this, [this] { refresh(); });
    connect(m_memo, &TermTextInput::textChanged, this, [this] { refresh(); });
    refresh();
}

// The only way a picked mode reaches `m_mode`; refresh then brings the note, the buttons and the
// size into line with it.
void RuleDialog::setMode(const QString &mode)
{
    m_mode = mode;
    refresh();
}

// A draft exists only if `cfIpTarget` accepts the trimmed address. The memo is optional and may be
// empty, and the mode needs no check because it comes from the fixed choices.
std::optional<CfRuleDraft> RuleDialog::draft() const
{
    const QString value = m_ip->text().trimmed();
    if (!cfIpTarget(value))
        return std::nullopt;
    return CfRuleDraft{m_mode, m_memo->text().trimmed(), value};
}

// Brings everything that depends on the input up to date, and runs on each change of mode, address
// or memo.
void RuleDialog::refresh()
{
    m_modes->setValue(m_mode);
    m_allowNote->parentWidget()->setVisible(m_mode == QLatin1String("whitelist"));
    const QString value = m_ip->text().trimmed();
    // An empty field is not marked as an error, so the dialog opens with the help text and not
    // with a complaint.
    const bool bad = !value.isEmpty() && !cfIpTarget(value);
    m_ip->setError(bad);
    m_line->setText(bad ? m_l10n.cfBadForm(m_l10n.cfRuleFieldIp()) : m_l10n.cfRuleIpHelp());
    m_line->role(bad ? &Sem::danger : &Sem::muted);
    const bool ready = draft().has_value();
    // The draft is read again on the press, so what is sent is what the fields hold then. The
    // order mode, notes, value is the one `showIpRule` relies on.
    m_save->setOnPressed(ready ? std::function<void()>([this] {
        if (const std::optional<CfRuleDraft> rule = draft())
            DialogRoute::pop(this, QStringList{rule->mode, rule->notes, rule->value});
    })
                               : std::function<void()>());
    // Showing or hiding the allow note, or a text that wraps differently, changes the height the
    // dialog needs.
    adjustSize();
}

} // namespace cfzones

// Shows the dialog and waits for it to close. The result travels as a plain string list, so it is
// checked before use.
QCoro::Task<std::optional<CfRuleDraft>> showIpRule(QWidget *context)
{
    auto *dialog = new cfzones::RuleDialog(AppLocalizations::of(context));
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    const QStringList parts = result.toStringList();
    // The type is tested besides the count, since a cancelled dialog gives no string list and a
    // QVariant can convert other types into one.
    if (result.typeId() != QMetaType::QStringList || parts.size() != 3)
        co_return std::nullopt;
    // By position: mode, notes, value, as the save button packed them.
    const CfRuleDraft out{parts[0], parts[1], parts[2]};
    co_return out;
}

} // namespace vt
