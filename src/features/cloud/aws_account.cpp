/*
 * Builds the widgets for linked AWS accounts: the account list, one account's status page, the
 * step-by-step guide for making an access key, and the dialogs that pick a profile or regions. The
 * pages hold little state of their own. They read the AwsAccounts service, watch it, and clear and
 * refill their column when it changes, so a child pointer is good only until the next rebuild.
 * User actions run as coroutines started through runFor(), which look services up again after a
 * wait. Both pickers return nullopt when the dialog closes without a value, which is different
 * from an empty choice.
 */
#include "features/cloud/aws_account.h"

#include "app/cloud/aws_accounts.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/core/services.h"
#include "domain/async/detached.h"
#include "domain/ports/aws_api.h"
#include "domain/ports/link_opener.h"
#include "features/ai/mono_text.h"
#include "features/cloud/cloud_views.h"
#include "features/cloud/rich_line.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"
#include "ui/kit/text_link.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcAwsAccount, "vt.features.awsaccount")

namespace {

// Kept byte for byte: people paste it into the IAM console's JSON editor.
const char *const kPolicy = R"({
  "Version": "2012-10-17",
  "Statement": [
    {
      "Sid": "Read",
      "Effect": "Allow",
      "Resource": "*",
      "Action": [
        "ec2:DescribeInstances",
        "ec2:DescribeRegions",
        "ec2:DescribeSecurityGroups",
        "ec2:DescribeSecurityGroupRules"
      ]
    },
    {
      "Sid": "SshRule",
      "Effect": "Allow",
      "Action": ["ec2:AuthorizeSecurityGroupIngress", "ec2:RevokeSecurityGroupIngress"],
      "Resource": ["arn:aws:ec2:*:*:security-group/*", "arn:aws:ec2:*:*:security-group-rule/*"]
    }
  ]
})";

// Length of the masked run before the key tail on the status page. It is a fixed number and does
// not follow the length of the real key.
constexpr int kBullets = 12;

// Ties a permission to the action text shown for it and to the localized sentence saying what it
// is used for. The sentence is kept as a member function pointer because the table is static,
// while the AppLocalizations object is known only when a page is built.
struct AwsPermissionLine {
    AwsPermission permission;
    const char *action;
    QString (AppLocalizations::*use)() const;
};

// The order of the status page: the one the EC2 list cannot do without first.
const AwsPermissionLine kAwsPermissionLines[] = {
    {AwsPermission::describeInstances, "ec2:DescribeInstances", &AppLocalizations::awsUseDescribeInstances},
    {AwsPermission::describeRegions, "ec2:DescribeRegions", &AppLocalizations::awsUseDescribeRegions},
    {AwsPermission::describeSecurityGroups, "ec2:DescribeSecurityGroups", &AppLocalizations::awsUseDescribeGroups},
    {AwsPermission::describeSecurityGroupRules, "ec2:DescribeSecurityGroupRules",
     &AppLocalizations::awsUseDescribeRules},
    {AwsPermission::authorizeIngress, "ec2:AuthorizeSecurityGroupIngress", &AppLocalizations::awsUseAuthorize},
    {AwsPermission::revokeIngress, "ec2:RevokeSecurityGroupIngress", &AppLocalizations::awsUseRevoke},
};

// Decodes as UTF-8 because several literals passed here hold non-ASCII text, such as the middle
// dot, the bullets and the Korean log prefixes. A Latin-1 conversion would garble them.
QString awsText(const char *text)
{
    return QString::fromUtf8(text);
}

// A square with an arrow leaving it: the page opens outside the app.
QIcon externalIcon()
{
    return paintedIcon(
        [](QPainter &p, const QRectF &box) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            // The shape is drawn on a 24 by 24 grid. Taking the smaller side keeps it square: a
            // box of 48 by 36 gives a scale of 1.5.
            const qreal s = std::min(box.width(), box.height()) / 24.0;
            // Moving comes before scaling, so the box's corner is taken in painter units and is
            // not multiplied by the scale.
            p.translate(box.topLeft());
            p.scale(s, s);
            p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath frame;
            frame.moveTo(11, 5);
            frame.lineTo(6, 5);
            frame.quadTo(4, 5, 4, 7);
            frame.lineTo(4, 18);
            frame.quadTo(4, 20, 6, 20);
            frame.lineTo(17, 20);
            frame.quadTo(19, 20, 19, 18);
            frame.lineTo(19, 13);
            p.drawPath(frame);
            p.drawLine(QPointF(11, 13), QPointF(20, 4));
            p.drawPolyline(QPolygonF{{14, 4}, {20, 4}, {20, 10}});
            p.restore();
        },
        QStringLiteral("vt.aws.external"));
}

// Makes the text of a region pill: the region's name, followed by its instance count when there is
// one to show. zeroToo decides whether a count of 0 is worth showing. The picker passes false and
// the status page passes true.
QString regionLabel(const QString &region, const std::map<QString, std::optional<int>> &counts, bool zeroToo,
                    const AppLocalizations &l10n)
{
    const QString name = awsRegionName(region);
    const auto it = counts.find(region);
    // A region can be missing from the map or be there with no count; both give the bare name. The
    // end test must come first, because the later tests read through the iterator. With a count of
    // 0 the name stands alone for zeroToo false and gets the count for zeroToo true.
    if (it == counts.end() || !it->second || (!zeroToo && *it->second <= 0))
        return name;
    return name + awsText(" · ") + l10n.awsInstancesIn(*it->second);
}

// The failure kind's own name ("forbidden"), for a failure without an AWS error code.
QString kindName(AwsFailureKind kind)
{
    const QString full = toString(kind);
    // Keeps what follows the first dot. Without a dot indexOf() gives -1, so mid(0) returns the
    // whole text.
    return full.mid(full.indexOf(QLatin1Char('.')) + 1);
}

// True once the account is gone; false when the person said no or the page went meanwhile.
QCoro::Task<bool> removeAccount(QPointer<QWidget> page, const Services *services, AwsAccountLink link)
{
    const AppLocalizations &l10n = AppLocalizations::of(page);
    Confirmation question{.title = l10n.awsRemoveTitle(link.shownName()),
                          .body = l10n.awsRemoveBody(),
                          .confirmLabel = l10n.cfaRemove(),
                          .kind = TermButtonKind::danger,
                          .maxWidth = 440};
    // The coroutine is suspended here while the question is open, and the page can be destroyed in
    // that time. That is why page is a QPointer and is tested again below.
    auto asking = confirm(page, question);
    const bool yes = co_await asking;
    if (!yes || !page)
        co_return false;
    // The rules this machine opened go first: once the key is gone nothing could take them away.
    if (SshOpeningBook *openings = services->find<SshOpeningBook>()) {
        // The rules are found by the AWS account id, while disconnect() below takes the link's own
        // id. The two are not interchangeable.
        auto closing = openings->closeAllFor(link.accountId);
        co_await closing;
    }
    // Looked up after the waits, not before them, so the pointer is not carried across a
    // suspension. Without the service nothing was disconnected, and the false result keeps the
    // status page from leaving.
    AwsAccounts *accounts = services->find<AwsAccounts>();
    if (!accounts)
        co_return false;
    auto disconnecting = accounts->disconnect(link.id);
    co_await disconnecting;
    co_return true;
}

// Opens the region picker with what the account's last check knows. A nullopt result means that
// nothing is to be saved, either because the service is absent or because the dialog gave no list.
QCoro::Task<std::optional<QStringList>> chooseRegions(QPointer<QWidget> page, const Services *services,
                                                      AwsAccountLink link)
{
    const AwsAccounts *accounts = services->find<AwsAccounts>();
    if (!accounts)
        co_return std::nullopt;
    // An account may have no check yet. The counts then stay empty, so the pills show plain names,
    // and awsRegionChoices() falls back to the default regions.
    const std::optional<AwsCheck> check = accounts->checkOf(link.id);
    std::map<QString, std::optional<int>> counts;
    if (check)
        counts = check->counts;
    // The chosen regions go in twice: once merged into the choices so that each has a pill, and
    // once on their own to mark which pills start selected.
    auto picking = pickAwsRegions(page, awsRegionChoices(check, link.regions), link.regions, counts);
    std::optional<QStringList> picked = co_await picking;
    co_return picked;
}

} // namespace

namespace awsviews {

// ---- Pill

Pill::Pill(const QString &label, bool selected, std::function<void()> action, QWidget *parent)
    : Ec2Preset(label, action, parent)
    , m_tappable(bool(action))
{
    // A pill without an action is a label. It may still be selected, as on the status page, but it
    // is made inert so that it does not take presses.
    setSelected(selected);
    setInert(!m_tappable);
}

// The base class paints a pill that is both selected and tappable. The others are drawn here:
// unselected ones in the picker and the display pills of the status page.
void Pill::paintEvent(QPaintEvent *e)
{
    if (m_tappable && isSelected()) {
        Ec2Preset::paintEvent(e);
        return;
    }
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that a one-pixel outline falls inside the widget: a
    // width of 80 gives a box from 0.5 to 79.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, 13, sem.surface, sem.lineStrong);
    paintStateLayer(p, box, 13, sem);
    p.setFont(kestrowTextIn(Qt::black, 12, false, 500).font());
    // For a display pill this text colour is what tells selected from unselected, because the box
    // is painted the same for both.
    p.setPen(isSelected() ? sem.text : sem.muted);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- AccountRow

AccountRow::AccountRow(std::function<void()> tap, const QList<QWidget *> &items, QWidget *parent)
    : TapTarget(parent)
{
    // The items come in without a parent, are moved into an inner body and laid out by a wrapping
    // flow, so a narrow row grows taller instead of cutting them off.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 14, 12);
    row->setSpacing(12);
    auto *body = new QWidget(this);
    // Lets presses on the items fall through to the row, which is the actual button. Without it
    // the body would be the widget under the mouse and could keep the click from the row.
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *flow = new FlowLayout(body, 14, 6);
    for (QWidget *item : items) {
        // Ownership passes to the body here, so the caller must not delete the items or reuse them
        // in another row.
        item->setParent(body);
        flow->addWidget(item);
    }
    row->addWidget(body, 1);
    row->addSpacing(16); // the chevron's room
    connect(this, &QAbstractButton::clicked, this, [tap = std::move(tap)] {
        if (tap)
            tap();
    });
}

// The items wrap, so the height depends on the width. The button has to pass its layout's answer
// on, since its own size hint knows nothing of the wrapping.
int AccountRow::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void AccountRow::paintEvent(QPaintEvent *)
{
    paintTapCard(this, 12, 20);
}

// ---- CopyPolicy

CopyPolicy::CopyPolicy(const AppLocalizations &l10n, QWidget *parent)
    : TermButton(l10n.awsCopyPolicy(), {.icon = shellIcon(ShellIcon::copy), .small = true}, parent)
{
    setObjectName(awsText("awsCopyPolicy"));
    // The catalogue is kept by address for the later press, so it has to outlive this button.
    const AppLocalizations *catalogue = &l10n;
    setOnPressed([this, catalogue] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(awsIamPolicy());
        m_copied = true;
        setLabel(catalogue->awsPolicyCopied());
        setButtonIcon(shellIcon(ShellIcon::check));
    });
}

// ---- KeyInput

KeyInput::KeyInput(const Services &services, const AppLocalizations &l10n, QString *keyId, QString *secret,
                   std::function<void()> check, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_keyIdText(keyId)
    , m_secretText(secret)
    , m_onCheck(std::move(check))
{
    auto *column = tightColumn(this, 8);
    m_keyId = new TermTextInput({.hint = l10n.awsKeyIdHint(), .autofocus = true}, this);
    m_keyId->setObjectName(awsText("awsKeyId"));
    // The typed values live in the caller's strings, not in this widget, so they are still there
    // when the guide is built anew. Both pointers must be non-null and must outlive the widget,
    // because every edit writes through them.
    m_keyId->setText(*m_keyIdText);
    column->addWidget(m_keyId);
    QHBoxLayout *row = addPlainRow(column, 8);
    m_secret = new TermTextInput({.hint = l10n.awsSecretHint(), .obscure = true}, this);
    m_secret->setObjectName(awsText("awsSecret"));
    m_secret->setText(*m_secretText);
    // Enter does what the button does, under the same condition.
    m_secret->setOnSubmitted([this](const QString &) {
        if (ready())
            m_onCheck();
    });
    row->addWidget(m_secret, 1);
    m_check = new TermButton(l10n.cfaCheck(), {.primary = true}, this);
    m_check->setObjectName(awsText("awsKeyCheck"));
    row->addWidget(m_check);
    // Connected after the fields are filled and the button exists. refresh() uses m_check, so an
    // earlier connection would let the setText() calls above reach it before it is set.
    connect(m_keyId, &TermTextInput::textChanged, this, [this](const QString &text) {
        *m_keyIdText = text;
        refresh();
    });
    connect(m_secret, &TermTextInput::textChanged, this, [this](const QString &text) {
        *m_secretText = text;
        refresh();
    });
    // A check that starts or ends changes the button without any typing, so the service is watched
    // as well as the fields.
    services.watch<AwsAccounts>(this, [this] { refresh(); });
    refresh();
}

// The one condition shared by the button and the Enter key. It needs the service, no check already
// running, a handler, and text in both fields. The trimming is for the test alone: a field holding
// only spaces counts as empty, but the stored text keeps its spaces.
bool KeyInput::ready() const
{
    const auto *accounts = m_services.find<AwsAccounts>();
    return accounts && !accounts->checking() && m_onCheck && !m_keyIdText->trimmed().isEmpty()
           && !m_secretText->trimmed().isEmpty();
}

// Brings the button in line with the service and the two strings. It can be called at any time
// after construction, since it reads everything afresh.
void KeyInput::refresh()
{
    const auto *accounts = m_services.find<AwsAccounts>();
    m_check->setBusy(accounts && accounts->checking());
    // The handler is handed over only while ready() holds. Otherwise the button gets an empty
    // function, so a press cannot start a second check or send a blank key.
    m_check->setOnPressed(ready() ? m_onCheck : std::function<void()>());
}

// ---- RegionPicker

RegionPicker::RegionPicker(const AppLocalizations &l10n, const QStringList &choices, const QStringList &chosen,
                           const std::map<QString, std::optional<int>> &counts, QWidget *parent)
    : TermDialog(l10n.awsRegionPickerTitle(), {.content = new QWidget, .maxWidth = 520}, parent)
    , m_chosen(chosen)
{
    setObjectName(awsText("awsRegionPicker"));
    // toggle() relies on each region being in the list at most once, because removeOne() takes out
    // a single entry. With the same region twice, a tap would remove one and the pill would stay
    // selected.
    m_chosen.removeDuplicates();
    auto *flow = new FlowLayout(content(), 8, 8);
    for (const QString &region : choices) {
        auto *pill = new Pill(
            regionLabel(region, counts, false, l10n), m_chosen.contains(region), [this, region] { toggle(region); },
            content());
        pill->setObjectName(awsText("awsRegionPill_") + region);
        // The pill's visible text is a localized name with a count, so the region code is stored
        // beside it for toggle() to compare.
        pill->setProperty("region", region);
        flow->addWidget(pill);
        m_pills << pill;
    }
    // Closes the dialog without a value, which pickAwsRegions() turns into nullopt.
    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    cancel->setObjectName(awsText("awsRegionCancel"));
    actionRow()->layout()->addWidget(cancel);
    // m_chosen is read when the button is pressed, so it holds the toggles made until then. An
    // empty selection can be saved too and arrives as an empty list, not as a cancel.
    m_save = new TermButton(l10n.cfaSave(),
                            {.onPressed = [this] { DialogRoute::pop(this, m_chosen); }, .primary = true}, actionRow());
    m_save->setObjectName(awsText("awsRegionSave"));
    actionRow()->layout()->addWidget(m_save);
}

// Flips one region and then sets the matching pill from m_chosen, so the list decides and the pill
// follows. A region switched back on goes to the end: tapping a twice in [a, b] gives [b, a].
void RegionPicker::toggle(const QString &region)
{
    if (!m_chosen.removeOne(region))
        m_chosen.append(region);
    for (Pill *pill : std::as_const(m_pills)) {
        if (pill->property("region").toString() == region)
            pill->setSelected(m_chosen.contains(region));
    }
}

} // namespace awsviews

QString awsIamPolicy()
{
    return awsText(kPolicy);
}

// Steps count from 0. Any number outside 0 to 2 gets the last step's title, in the same way as the
// default branch of AwsGuide's switch.
QString awsStepTitle(const AppLocalizations &l10n, int step)
{
    switch (step) {
    case 0:
        return l10n.awsStep0();
    case 1:
        return l10n.awsStep1();
    case 2:
        return l10n.awsStep2();
    default:
        return l10n.awsStep3();
    }
}

int awsGrantedCount(const AwsCheck &check)
{
    return int(check.granted().size());
}

// Lists the regions the picker offers, sorted by region code and without duplicates.
QStringList awsRegionChoices(const std::optional<AwsCheck> &check, const QStringList &chosen)
{
    QStringList out = check ? check->regions : AwsAccounts::defaultRegions;
    // Chosen regions are added even when the check does not list them, or they would have no pill
    // and could not be switched off. With checked regions [b, a] and chosen [c, a], the result is
    // [a, b, c].
    out += chosen;
    out.removeDuplicates();
    std::sort(out.begin(), out.end());
    return out;
}

// ---- AwsProblems

AwsProblems::AwsProblems(const Services &services, const AppLocalizations &l10n, AwsGo go,
                         std::optional<QString> itemId, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_go(std::move(go))
    , m_id(std::move(itemId))
{
    setObjectName(awsText("awsProblems"));
    m_column = tightColumn(this, 6);
    // A change in the service only schedules a rebuild, while the constructor calls rebuild()
    // directly so that the widget is filled from the start.
    services.watch<AwsAccounts>(this, [this] { m_rebuild.schedule(); });
    rebuild();
}

// Empty when there is no problem to show, because rebuild() then leaves m_note null.
QString AwsProblems::text() const
{
    return m_note ? m_note->text() : QString();
}

// Shows at most one problem. A failed request comes first, and the result of a check is looked at
// only when there is no failure. With an item id that is the saved account's check, without one it
// is the draft of the key being entered.
void AwsProblems::rebuild()
{
    // This run already shows the latest state, so a rebuild still waiting is dropped.
    m_rebuild.cancel();
    clearColumn(m_column);
    // The widgets behind these pointers were just cleared from the column. They are reset before
    // the early returns below, or text() could read a note that is gone.
    m_note = nullptr;
    m_stepLink = nullptr;
    const auto *accounts = m_services.find<AwsAccounts>();
    if (!accounts)
        return;
    QString text;
    bool policyStep = false;
    if (const std::optional<AwsFailure> &failure = accounts->failure()) {
        if (failure->kind == AwsFailureKind::offline)
            text = m_l10n.awsWhyOffline();
        else if (failure->kind == AwsFailureKind::throttled)
            text = m_l10n.awsWhyThrottled();
        else
            text = m_l10n.awsFailed(failure->code ? *failure->code : kindName(failure->kind));
    } else if (const std::optional<AwsCheck> check = m_id ? accounts->checkOf(*m_id) : accounts->draft()) {
        // The key's own state is tested before its permissions, since a missing permission says
        // little while the key itself is not accepted.
        if (check->status == AwsKeyStatus::invalid) {
            text = m_l10n.awsKeyInvalid();
        } else if (check->status == AwsKeyStatus::clockSkew) {
            text = m_l10n.awsKeyClockSkew();
        } else if (check->permission(AwsPermission::describeInstances) != true) {
            // The permission is an optional bool compared with true, so both a refusal and an
            // unknown answer end up here.
            text = m_l10n.awsNoListPermission();
            policyStep = true;
        }
    }
    if (text.isEmpty())
        return;
    m_note = new TermNote(text, TermNoteKind::error, shellIcon(ShellIcon::warning), this);
    m_column->addWidget(m_note);
    if (policyStep) {
        m_stepLink = textLink(
            m_l10n.awsSeePolicyStep(),
            [this] {
                // Step 1 is the guide page that shows the policy to paste.
                if (m_go)
                    m_go(1);
            },
            this);
        m_stepLink->setObjectName(awsText("awsSeePolicyStep"));
        m_column->addWidget(m_stepLink, 0, Qt::AlignLeft);
    }
}

// ---- The list

AwsAccountSection::AwsAccountSection(const Services &services, const AppLocalizations &l10n,
                                     std::function<void(QString)> open, std::function<void()> add,
                                     std::function<void()> import, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_open(std::move(open))
    , m_onAdd(std::move(add))
    , m_onImport(std::move(import))
{
    setObjectName(awsText("awsAccountSection"));
    m_column = tightColumn(this, 10);
    services.watch<AwsAccounts>(this, [this] { m_rebuild.schedule(); });
    rebuild();
}

// Counts a row as visible relative to the section, so the result is right even while the section
// itself is not on screen.
QList<awsviews::AccountRow *> AwsAccountSection::rows() const
{
    QList<awsviews::AccountRow *> out;
    for (awsviews::AccountRow *row : findChildren<awsviews::AccountRow *>()) {
        if (row->isVisibleTo(this))
            out << row;
    }
    return out;
}

QStringList AwsAccountSection::itemTexts(const awsviews::AccountRow *row)
{
    QStringList out;
    for (const StyledText *t : row->findChildren<StyledText *>())
        out << t->text();
    return out;
}

// Refills the whole column from the service. The head with its two buttons is built before the
// accounts are looked at, so import and add are there even with no account or no service.
void AwsAccountSection::rebuild()
{
    m_rebuild.cancel();
    clearColumn(m_column);
    QHBoxLayout *head = addSectionHead(m_column, this, m_l10n.awsSectionTitle());
    m_import = new TermButton(m_l10n.awsImport(),
                              {.onPressed =
                                   [this] {
                                       // The callback is tested at the press, so the section can
                                       // be built without one.
                                       if (m_onImport)
                                           m_onImport();
                                   }},
                              this);
    m_import->setObjectName(awsText("awsImport"));
    head->addWidget(m_import);
    m_add = new TermButton(m_l10n.awsAdd(),
                           {.onPressed =
                                [this] {
                                    if (m_onAdd)
                                        m_onAdd();
                                },
                            .primary = true},
                           this);
    m_add->setObjectName(awsText("awsAdd"));
    head->addWidget(m_add);

    const auto *accounts = m_services.find<AwsAccounts>();
    if (!accounts || accounts->accounts().empty()) {
        auto *none = mutedNote(m_l10n.awsNone(), this);
        none->setObjectName(awsText("awsNone"));
        m_column->addWidget(none);
        return;
    }
    for (const AwsAccountLink &link : accounts->accounts()) {
        QList<QWidget *> items;
        // These items are made without a parent on purpose: AccountRow moves them into its body.
        auto *name = new StyledText(link.shownName());
        name->setObjectName(awsText("awsRowName"));
        name->size(15).weight(700).maxLines(1);
        items << name;
        // The account id gets an item of its own only when the link carries a name.
        if (!link.name.isEmpty()) {
            auto *id = new StyledText(awsAccountIdShown(link.accountId));
            id->size(12).mono().role(&Sem::textSub);
            items << id;
        }
        auto *key = new StyledText(awsText("•••• ") + link.keyTail());
        key->setObjectName(awsText("awsRowKey"));
        key->size(12).mono().role(&Sem::muted);
        items << key;
        QStringList regions;
        for (const QString &r : link.regions)
            regions << awsRegionName(r);
        auto *where = new StyledText(regions.isEmpty() ? m_l10n.awsNoRegionChosen() : regions.join(awsText(" · ")));
        where->setObjectName(awsText("awsRowRegions"));
        where->size(12).role(&Sem::textSub);
        items << where;
        const std::optional<AwsCheck> check = accounts->checkOf(link.id);
        // An ellipsis stands in until the account has a check. It differs from a count of 0, which
        // means that a check ran and granted nothing.
        auto *perms = new StyledText(check ? m_l10n.awsPermsCount(awsGrantedCount(*check)) : awsText("…"));
        perms->setObjectName(awsText("awsRowPerms"));
        perms->size(12).role(&Sem::textSub);
        items << perms;
        // The click comes long after this loop, when the service's list may have changed. The
        // handler therefore keeps a copy of the id and not the reference to the link.
        const QString id = link.id;
        auto *row = new awsviews::AccountRow(
            [this, id] {
                if (m_open)
                    m_open(id);
            },
            items, this);
        row->setObjectName(awsText("awsRow_") + link.id);
        row->setAccessibleName(link.shownName());
        m_column->addWidget(row);
    }
}

// ---- The status page

AwsStatus::AwsStatus(const Services &services, const AppLocalizations &l10n, QString itemId, AwsGo go,
                     std::function<void()> back, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_id(std::move(itemId))
    , m_go(std::move(go))
    , m_back(std::move(back))
{
    setObjectName(awsText("awsStatus"));
    m_column = tightColumn(this, 14);
    services.watch<AwsAccounts>(this, [this] { m_rebuild.schedule(); });
    rebuild();
}

QStringList AwsStatus::regionLabels() const
{
    QStringList out;
    // m_regions is null when the last rebuild did not find the account.
    if (!m_regions)
        return out;
    for (const awsviews::Pill *pill : m_regions->findChildren<awsviews::Pill *>())
        out << pill->text();
    return out;
}

// Draws the page from the link and its last check, from the back link down to the remove button.
// Nothing is updated in place: a rename, a new check or a changed region list shows up through the
// watch and another run of this method.
void AwsStatus::rebuild()
{
    m_rebuild.cancel();
    clearColumn(m_column);
    // Reset up front because the method can return early, and the pointers would otherwise still
    // name widgets of the cleared page.
    m_recheck = m_remove = nullptr;
    m_problems = nullptr;
    m_title = nullptr;
    m_regions = nullptr;
    m_permLines.clear();
    // Added before the account is looked up, so the user can still leave the page after the
    // account has been removed.
    auto *back = textLink(
        m_l10n.cfaBack(),
        [this] {
            if (m_back)
                m_back();
        },
        this);
    back->setObjectName(awsText("awsBack"));
    m_column->addWidget(back, 0, Qt::AlignLeft);
    auto *accounts = m_services.find<AwsAccounts>();
    const std::optional<AwsAccountLink> found = accounts ? accounts->account(m_id) : std::nullopt;
    if (!found)
        return;
    // From here on accounts is known to be non-null, since the lookup above gives nullopt without
    // the service.
    const AwsAccountLink link = *found;
    const std::optional<AwsCheck> check = accounts->checkOf(link.id);

    QHBoxLayout *head = addPlainRow(m_column, 12);
    m_title = new StyledText(link.shownName(), this);
    m_title->setObjectName(awsText("awsStatusName"));
    m_title->size(18).weight(700).maxLines(1);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setMinimumWidth(40);
    head->addWidget(m_title, 0);
    const QString id = link.id;
    m_recheck = addCheckedHead(
        head, this, m_l10n, {accounts->checkedAtOf(id), accounts->checking(), shellIcon(ShellIcon::sync)},
        [this, accounts, id] {
            // The returned check is ignored because rebuild() reads it from the service with
            // checkOf(). The handler is there for runFor(), which gets the log category and a
            // message prefix as well.
            runFor(
                this, accounts->recheck(id), [](std::optional<AwsCheck>) {}, lcAwsAccount(),
                awsText("다시 확인 실패: "));
        },
        [this] { rename(); }, awsText("aws"));

    auto *card = new QWidget(this);
    auto *grid = tightColumn(card, 14);

    auto *keyBox = new QWidget(card);
    auto *keyRow = tightRow(keyBox, 12);
    // Shows a row of bullets, a space and the end of the key id. A tail of WXYZ reads as twelve
    // bullets followed by WXYZ.
    auto *key = new StyledText(QString(kBullets, QChar(0x2022)) + QLatin1Char(' ') + link.keyTail(), keyBox);
    key->setObjectName(awsText("awsStatusKey"));
    key->size(13).mono();
    keyRow->addWidget(key);
    // Step 3 is the guide page with the key fields, so replacing a key goes straight there. The
    // link beside it starts the guide at step 0.
    auto *replace = new TermButton(m_l10n.cfaReplace(), {.onPressed = [this] { m_go(3); }, .small = true}, keyBox);
    replace->setObjectName(awsText("awsReplaceKey"));
    keyRow->addWidget(replace);
    auto *how = textLink(
        m_l10n.cfaHowAgain(), [this] { m_go(0); }, keyBox);
    how->setObjectName(awsText("awsHowAgain"));
    keyRow->addWidget(how);
    keyRow->addStretch(1);
    addLabelledRow(grid, m_l10n.awsKeyLabel(), keyBox);

    auto *accountId = new StyledText(awsAccountIdShown(link.accountId), card);
    accountId->setObjectName(awsText("awsStatusAccountId"));
    accountId->size(13).mono();
    addLabelledRow(grid, m_l10n.awsAccountIdLabel(), accountId);

    if (!link.arn.isEmpty()) {
        auto *arn = new MonoText(link.arn, &Sem::text, card);
        arn->setObjectName(awsText("awsStatusArn"));
        addLabelledRow(grid, m_l10n.awsUserLabel(), arn);
    }

    auto *regionsBox = new QWidget(card);
    auto *regionsColumn = tightColumn(regionsBox, 8);
    m_regions = new QWidget(regionsBox);
    m_regions->setObjectName(awsText("awsStatusRegions"));
    auto *flow = new FlowLayout(m_regions, 6, 6);
    if (link.regions.isEmpty()) {
        auto *none = new StyledText(m_l10n.awsNoRegionChosen(), m_regions);
        none->size(13).role(&Sem::muted);
        flow->addWidget(none);
    }
    // Without a check the map is empty, and regionLabel() then gives bare names.
    const std::map<QString, std::optional<int>> counts =
        check ? check->counts : std::map<QString, std::optional<int>>();
    for (const QString &region : link.regions)
        flow->addWidget(new awsviews::Pill(regionLabel(region, counts, true, m_l10n), true, {}, m_regions));
    auto *pick = textLink(
        m_l10n.awsPickRegions(), [this] { pickRegions(); }, m_regions);
    pick->setObjectName(awsText("awsPickRegions"));
    flow->addWidget(pick);
    regionsColumn->addWidget(m_regions);
    regionsColumn->addWidget(mutedNote(m_l10n.awsRegionsNote(), regionsBox, 12));
    addLabelledRow(grid, m_l10n.awsRegionsLabel(), regionsBox);

    auto *permsBox = new QWidget(card);
    auto *permsColumn = tightColumn(permsBox, 4);
    for (const AwsPermissionLine &p : kAwsPermissionLines) {
        // There are three outcomes. Without a check the value is unknown and the line gets no
        // extra text. With a check the value is granted, refused or still unknown, and that last
        // case gets the note about first use below.
        const std::optional<bool> value = check ? check->permission(p.permission) : std::nullopt;
        QString use = (m_l10n.*p.use)();
        if (check && !value)
            use += awsText(" · ") + m_l10n.awsPermFirstUse();
        auto *action = new StyledText(awsText(p.action), permsBox);
        action->size(12).mono();
        // One width for all action names, so the texts explaining their use start at the same
        // place on each line.
        action->setFixedWidth(270);
        m_permLines << addPermissionLine(permsColumn, value, awsText("?"), action, use, Qt::AlignTop);
    }
    permsColumn->addSpacing(4);
    permsColumn->addWidget(mutedNote(m_l10n.awsPermsNote(), permsBox, 12));
    addLabelledRow(grid, m_l10n.cfaPerms(), permsBox);
    m_column->addWidget(new SunkenBox({card}, this));
    // The sunken box aligns its children left at their own width; this one takes the row.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setMinimumWidth(560);

    // Gets the link's id, so it reports on this saved account's check and not on the draft. It
    // watches the service itself, but is also made anew with each rebuild of the page.
    m_problems = new AwsProblems(m_services, m_l10n, m_go, link.id, this);
    m_column->addWidget(m_problems);

    m_column->addSpacing(8);
    QHBoxLayout *actions = addPlainRow(m_column, 12);
    m_remove =
        new TermButton(m_l10n.cfaRemove(), {.onPressed = [this] { remove(); }, .kind = TermButtonKind::danger}, this);
    m_remove->setObjectName(awsText("awsRemove"));
    actions->addWidget(m_remove);
    actions->addWidget(mutedNote(m_l10n.awsRemoveNote(), this, 12), 1);
}

// Looks the account up at the press instead of using what was drawn, so the dialog starts from the
// present name. If the account is gone, nothing happens.
void AwsStatus::rename()
{
    const auto *accounts = m_services.find<AwsAccounts>();
    if (const std::optional<AwsAccountLink> link = accounts ? accounts->account(m_id) : std::nullopt)
        runFor(this,
               renameLinked<AwsAccounts>(
                   this, &m_services,
                   {.hint = m_l10n.awsRenameHint(), .name = link->name, .prefix = awsText("aws"), .maxWidth = 440},
                   link->id),
               lcAwsAccount(), awsText("계정 이름 바꾸기 실패: "));
}

// Leaves the page only when removeAccount() reports true. After a refusal in the dialog the user
// stays where they were.
void AwsStatus::remove()
{
    const auto *accounts = m_services.find<AwsAccounts>();
    const std::optional<AwsAccountLink> link = accounts ? accounts->account(m_id) : std::nullopt;
    if (!link)
        return;
    runFor(
        this, removeAccount(this, &m_services, *link),
        [this](bool removed) {
            if (removed && m_back)
                m_back();
        },
        lcAwsAccount(), awsText("계정 빼기 실패: "));
}

// Works in two stages: the dialog runs first, and its result starts a second task that stores the
// regions. Each has its own log prefix, so a failure shows which stage it came from.
void AwsStatus::pickRegions()
{
    const auto *accounts = m_services.find<AwsAccounts>();
    const std::optional<AwsAccountLink> link = accounts ? accounts->account(m_id) : std::nullopt;
    if (!link)
        return;
    const Services *services = &m_services;
    // The id is copied because link is a local of this method and is gone by the time the dialog
    // closes.
    const QString id = link->id;
    runFor(
        this, chooseRegions(this, services, *link),
        [this, services, id](std::optional<QStringList> regions) {
            auto *accounts = services->find<AwsAccounts>();
            // A nullopt means that the picker was cancelled and nothing is stored. An empty list
            // passes this test and clears the account's regions.
            if (regions && accounts)
                runFor(this, accounts->setRegions(id, *regions), lcAwsAccount(), awsText("리전 저장 실패: "));
        },
        lcAwsAccount(), awsText("리전 고르기 실패: "));
}

// ---- The guide

AwsGuide::AwsGuide(const Services &services, const AppLocalizations &l10n, int step, AwsGo go, QString *keyId,
                   QString *secret, std::function<void()> check, std::function<void()> back, QWidget *parent)
    : QWidget(parent)
    , m_step(std::clamp(step, 0, awsGuideSteps - 1))
{
    setObjectName(awsText("awsGuide"));
    auto *column = tightColumn(this, 14);
    // Uses m_step, which the constructor has clamped, and not the raw step: a step of -1 shows the
    // first page and one past the end shows the last.
    addGuideHead(column, this, l10n, awsGuideSteps, m_step, &awsStepTitle, go, back, awsText("aws"));

    auto *body = new QWidget(this);
    body->setObjectName(awsText("awsStepBody"));
    auto *lines = tightColumn(body, 12);
    auto say = [&](const QString &text) { lines->addWidget(new RichLine(text, body)); };
    // Builds the body of one step only. m_copy belongs to step 1, m_keys and m_problems to the
    // last step, so on other steps those widgets are not created and callers must allow for that.
    switch (m_step) {
    case 0: {
        say(l10n.awsS0Intro());
        // The press handler runs after the constructor has returned, so it keeps the address of
        // the services object, which has to outlive the guide.
        const Services *svc = &services;
        auto *open = new TermButton(l10n.awsS0Open(),
                                    {.onPressed =
                                         [svc, this] {
                                             // Without a link opener the press does nothing.
                                             if (LinkOpener *opener = linkOpenerOf(*svc))
                                                 runFor(this, opener->open(QUrl(AwsLinks::createUser)), lcAwsAccount(),
                                                        awsText("링크 열기 실패: "));
                                         },
                                     .primary = true,
                                     .icon = externalIcon()},
                                    body);
        open->setObjectName(awsText("awsOpenCreateUser"));
        lines->addWidget(open, 0, Qt::AlignLeft);
        lines->addWidget(mutedNote(l10n.awsS0Note(), body));
        break;
    }
    case 1: {
        say(l10n.awsS1Intro());
        auto *policy = new MonoText(awsIamPolicy(), &Sem::text);
        policy->setObjectName(awsText("awsPolicy"));
        // Its lines stay as they are pasted.
        policy->setWordWrap(false);
        lines->addWidget(new SunkenBox({policy}, body));
        auto *copyLine = new QWidget(body);
        auto *copyRow = tightRow(copyLine, 12);
        m_copy = new awsviews::CopyPolicy(l10n, copyLine);
        copyRow->addWidget(m_copy, 0, Qt::AlignTop);
        copyRow->addWidget(mutedNote(l10n.awsS1Note(), copyLine, 12), 1);
        lines->addWidget(copyLine);
        break;
    }
    case 2:
        say(l10n.awsS2Intro());
        lines->addWidget(new TermNote(l10n.awsS2Warn(), TermNoteKind::warn, shellIcon(ShellIcon::warning), body));
        break;
    default:
        say(l10n.awsS3Intro());
        // keyId and secret are passed on as pointers, so KeyInput edits the strings of the guide's
        // owner. The other steps do not touch them, and the text survives going back and forth.
        m_keys = new awsviews::KeyInput(services, l10n, keyId, secret, check, body);
        lines->addWidget(m_keys);
        lines->addWidget(mutedNote(l10n.awsS3Note(), body));
        // No item id: the key being entered is not a saved account yet, so the problems come from
        // the draft check.
        m_problems = new AwsProblems(services, l10n, go, std::nullopt, body);
        lines->addWidget(m_problems);
        break;
    }
    column->addWidget(body);

    column->addSpacing(6);
    const GuideFoot foot =
        addGuideFoot(column, this, l10n, awsGuideSteps, m_step, l10n.awsHaveKey(), go, awsText("aws"));
    // Kept as returned by addGuideFoot(), which builds the row from the step and the number of
    // steps.
    m_prev = foot.prev;
    m_paste = foot.paste;
    m_next = foot.next;
}

// ---- Dialogs

namespace {

// Says why a profile cannot be chosen, or shows the key tail and region of one that can. The order
// matters: the reasons come first, and the credentials are read only after the test that they
// exist.
QString profileStatus(const AppLocalizations &l10n, const AwsProfile &profile)
{
    if (profile.sso)
        return l10n.awsProfileSso();
    if (!profile.credentials)
        return l10n.awsProfileNoKey();
    if (profile.temporary())
        return l10n.awsProfileTemporary();
    QString out = QStringLiteral("•••• ") + profile.credentials->keyTail();
    if (profile.region)
        out += QStringLiteral(" · ") + awsRegionName(*profile.region);
    return out;
}

// One profile of the picker; a choosable one closes the dialog with its index.
class AwsProfileRow : public TapTarget
{
public:
    // The choosable test uses the same three conditions as profileStatus(), so a row shows a key
    // tail exactly when it can be picked. Change the two together.
    AwsProfileRow(const AppLocalizations &l10n, const AwsProfile &profile, int index, QWidget *parent)
        : TapTarget(parent)
        , m_choosable(!profile.sso && profile.credentials && !profile.temporary())
    {
        setObjectName(QStringLiteral("awsProfile_") + profile.name);
        setAccessibleName(profile.name);
        auto *row = new QHBoxLayout(this);
        // A choosable row keeps 30 free on the right for the chevron, the same as the 14 of margin
        // plus 16 of spacing in AccountRow.
        row->setContentsMargins(12, 10, m_choosable ? 30 : 12, 10);
        row->setSpacing(12);
        auto *name = new StyledText(profile.name, this);
        name->size(14).weight(700).maxLines(1).role(m_choosable ? &Sem::text : &Sem::muted);
        row->addWidget(name);
        row->addStretch(1);
        auto *status = new StyledText(profileStatus(l10n, profile), this);
        status->setObjectName(QStringLiteral("awsProfileStatus"));
        status->size(12).role(&Sem::muted).mono(m_choosable);
        row->addWidget(status);
        setInert(!m_choosable);
        // Unchoosable rows get no handler at all, on top of being inert. The index is passed as an
        // int, and pickAwsProfile() checks for exactly that type.
        if (m_choosable)
            connect(this, &QAbstractButton::clicked, this, [this, index] { DialogRoute::pop(this, index); });
    }
    bool choosable() const { return m_choosable; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        paintTapCard(this, 10, m_choosable ? std::optional<qreal>(16) : std::nullopt);
    }

private:
    bool m_choosable;
};

} // namespace

// The profiles are taken by value, so they live in the coroutine while the dialog is open. The
// index that comes back is an index into this same vector, which must not be reordered in between.
QCoro::Task<std::optional<AwsProfile>> pickAwsProfile(QWidget *context, std::vector<AwsProfile> profiles)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto *dialog = new TermDialog(l10n.awsImport(), {.content = new QWidget, .maxWidth = 520});
    dialog->setObjectName(awsText("awsProfilePicker"));
    auto *column = tightColumn(dialog->content(), 8);
    // An empty list still opens the dialog, with a note in place of the rows and Cancel as the
    // button.
    if (profiles.empty()) {
        auto *none = mutedNote(l10n.awsNoProfiles(), dialog->content());
        none->setObjectName(awsText("awsNoProfiles"));
        column->addWidget(none);
    }
    for (std::size_t i = 0; i < profiles.size(); ++i)
        column->addWidget(new AwsProfileRow(l10n, profiles[i], int(i), dialog->content()));
    column->addSpacing(4);
    column->addWidget(mutedNote(l10n.awsProfilesNote(), dialog->content(), 12));
    auto *cancel =
        new TermButton(l10n.cancel(), {.onPressed = [dialog] { DialogRoute::pop(dialog); }}, dialog->actionRow());
    cancel->setObjectName(awsText("awsProfileCancel"));
    dialog->actionRow()->layout()->addWidget(cancel);
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // Cancel closes the dialog without a value, so the result is not an int. Testing the type
    // matters because toInt() on an empty result gives 0, which would pick the first profile.
    if (result.typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int index = result.toInt();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number.
    if (index < 0 || std::size_t(index) >= profiles.size())
        co_return std::nullopt;
    std::optional<AwsProfile> picked = profiles[std::size_t(index)];
    co_return picked;
}

// Shows the region picker and waits for its answer. The arguments are taken by value, so the
// caller's lists need not stay alive while the dialog is open.
QCoro::Task<std::optional<QStringList>> pickAwsRegions(QWidget *context, QStringList choices, QStringList chosen,
                                                       std::map<QString, std::optional<int>> counts)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto *dialog = new awsviews::RegionPicker(l10n, choices, chosen, counts);
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // The type tells a saved empty list from a cancel. toStringList() alone would give an empty
    // list for both, and a cancel would then wipe the account's regions.
    if (result.typeId() != QMetaType::QStringList)
        co_return std::nullopt;
    std::optional<QStringList> picked = result.toStringList();
    co_return picked;
}

} // namespace vt
