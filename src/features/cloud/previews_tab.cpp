/*
 * Draws the list of previews, each a public hostname paired with a local port, and lets the user
 * create, edit, switch, open and delete them. Tab and rows keep no live state: they read
 * PreviewBook and CloudflareConnection, and a change signal from either makes the tab throw its
 * body away and build it again. User actions go to the book as coroutines. Creating one runs from
 * the dialog through PreviewBook::create, then on to turnOnPreview, which asks for consent before
 * the address becomes public. The row switch takes the same consent path when turning on.
 */
#include "features/cloud/previews_tab.h"

#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "domain/async/detached.h"
#include "domain/ports/link_opener.h"
#include "features/cloud/cloud_views.h"
#include "features/cloud/ec2_dialogs.h"
#include "features/cloud/ec2_tab_parts.h"
#include "features/cloud/tunnel_line.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcPreviewsTab, "vt.features.previews")

namespace {

constexpr int kMaxChips = 12;
// A DNS label holds at most 63 octets, so the name field stops accepting input there. The allowed
// characters are a separate matter, checked by validPreviewName when the dialog saves.
constexpr int kNameMax = 63;

// May return null; the dialog then simply offers no port chips and the port has to be typed.
LocalPorts *portsOf(const Services &services)
{
    return services.find<LocalPorts>();
}

// A hairline-bordered card around each row.
class RowCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a one-pixel outline on pixel centres. A card 200 wide is
        // outlined from 0.5 to 199.5; without the inset the outer half of the line would fall
        // outside the widget and be clipped.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, sem.surface, sem.line);
    }
};

// A short notice over the bottom of the window that goes by itself: light text on a dark pill.
class Notice : public QWidget
{
public:
    Notice(const QString &text, QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("snackNotice"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        auto *label = new StyledText(text, this);
        // Uses the theme's background colour for the text, while paintEvent fills the pill with
        // the theme's text colour. The two are a swapped pair, so change them together or the
        // label may become unreadable.
        label->size(13).weight(500).color(Tokens::c(window).bg);
        row->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = Tokens::c(this).text;
        paintRoundedBox(p, QRectF(rect()), 10, fill, fill);
    }
};

// The notice is a child of the top-level window, not of the widget that asked for it, so it stays
// up when the tab rebuilds and deletes the row that was clicked.
void showNotice(QWidget *near, const QString &text)
{
    QWidget *window = near->window();
    auto *notice = new Notice(text, window);
    // The size has to be settled before the move, because the position is worked out from it. In a
    // window 800 wide, a notice 200 wide lands at x = 300, with its lower edge 24 pixels above the
    // window's bottom.
    notice->adjustSize();
    notice->move((window->width() - notice->width()) / 2, window->height() - notice->height() - 24);
    notice->raise();
    notice->show();
    // Passing the notice as the timer's receiver ties the two together: if the window goes first
    // and takes the notice with it, the timeout is dropped instead of reaching a deleted object.
    QTimer::singleShot(2500, notice, &QObject::deleteLater);
}

// The switch has no default label, so a compiler that checks enum switches can point out a status
// added later. Off leaves the switch and takes the muted colour at the end.
SemRole statusRole(PreviewStatus status)
{
    switch (status) {
    case PreviewStatus::off:
        break;
    case PreviewStatus::working:
    case PreviewStatus::portSilent:
    case PreviewStatus::tunnelDown:
        return &Sem::warn;
    case PreviewStatus::on:
        return &Sem::ok;
    case PreviewStatus::failed:
        return &Sem::danger;
    }
    return &Sem::muted;
}

// A failed preview reads the same as one that is off. What sets it apart in the row is the danger
// colour from statusRole and the problem note, which carries the reason.
QString statusText(const AppLocalizations &l10n, PreviewStatus status)
{
    switch (status) {
    case PreviewStatus::off:
    case PreviewStatus::failed:
        break;
    case PreviewStatus::working:
        return l10n.previewStateWorking();
    case PreviewStatus::on:
        return l10n.previewStateOn();
    case PreviewStatus::portSilent:
        return l10n.previewStatePortSilent();
    case PreviewStatus::tunnelDown:
        return l10n.previewStateTunnelDown();
    }
    return l10n.previewStateOff();
}

StyledText *mutedText(const QString &text, QWidget *parent, qreal size = 12)
{
    auto *label = new StyledText(text, parent);
    label->size(size).role(&Sem::muted).wrap();
    return label;
}

// A switch with its muted help under it.
QWidget *switchWithHelp(TermSwitch *toggle, const QString &help, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = formColumn(box);
    column->setSpacing(2);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    auto *line = mutedText(help, box);
    line->setContentsMargins(42, 0, 0, 0);
    column->addWidget(line);
    return box;
}

} // namespace

// The first three problems have texts of their own and ignore tunnelProblem; a cloudflare problem
// leaves the switch and is worded from that field. A missing owner becomes an empty string in the
// takenByMac text.
QString previewProblemText(const AppLocalizations &l10n, const PreviewFailure &failure)
{
    switch (failure.problem) {
    case PreviewProblem::takenByMac:
        return l10n.previewProblemTakenByMac(failure.owner.value_or(QString()));
    case PreviewProblem::foreign:
        return l10n.previewProblemForeign();
    case PreviewProblem::duplicate:
        return l10n.previewProblemDuplicate();
    case PreviewProblem::cloudflare:
        break;
    }
    return tunnelProblemText(l10n, failure.tunnelProblem);
}

// ---- The public warning

PreviewPublicWarning::PreviewPublicWarning(const AppLocalizations &l10n, const QString &url, AppSettings *settings,
                                           QWidget *parent)
    : TermDialog(l10n.previewPublicTitle(), {.content = new QWidget, .maxWidth = 460}, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("previewPublicWarning"));
    QVBoxLayout *column = formColumn(content());
    column->addWidget(dialogBody(l10n.previewPublicBody(url), content()));
    column->addSpacing(14);
    // The callback writes the new value back into the switch, and value() is read when the turn-on
    // button is pressed. Toggling it and then cancelling therefore stores nothing.
    m_dontAsk = new TermSwitch(
        false, [this](bool on) { m_dontAsk->setValue(on); }, l10n.previewDontAsk(), content());
    m_dontAsk->setObjectName(QStringLiteral("previewDontAsk"));
    column->addWidget(m_dontAsk, 0, Qt::AlignLeft);
    m_cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this, false); }}, actionRow());
    m_cancel->setObjectName(QStringLiteral("previewWarningCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    m_turnOn = new TermButton(l10n.previewTurnOn(),
                              {.onPressed =
                                   [this] {
                                       // Only a confirmed "켜기" stores the acknowledgement.
                                       if (m_dontAsk->value() && m_settings)
                                           m_settings->setTunnelPublicOk();
                                       // The dialog's answer is a plain bool: true here, false
                                       // from the cancel button. turnOnPreview depends on that
                                       // type when it reads the result.
                                       DialogRoute::pop(this, true);
                                   },
                               .primary = true},
                              actionRow());
    m_turnOn->setObjectName(QStringLiteral("previewWarningTurnOn"));
    actionRow()->layout()->addWidget(m_turnOn);
}

// Looks up the book and the settings, then hands over to the overload below. Without a book it
// ends quietly. Both lookups happen before the first co_await, so the services reference is not
// used after a suspension.
QCoro::Task<> turnOnPreview(QWidget *context, const Services &services, Preview preview)
{
    PreviewBook *book = services.find<PreviewBook>();
    if (!book)
        co_return;
    auto turningOn = turnOnPreview(context, services.find<AppSettings>(), *book, std::move(preview));
    co_await turningOn;
}

QCoro::Task<> turnOnPreview(QWidget *context, AppSettings *settings, PreviewBook &book, Preview preview)
{
    // The warning can stay open for any length of time, and the book may be destroyed meanwhile.
    // The QPointer turns null in that case and is tested after the wait; the book reference must
    // not be used past that point.
    QPointer<PreviewBook> alive(&book);
    // Without settings there is nowhere to remember the acknowledgement, so the warning appears
    // each time. With settings it appears until tunnelPublicOk() is true.
    if (!settings || !settings->tunnelPublicOk()) {
        auto *warning = new PreviewPublicWarning(AppLocalizations::of(context), preview.url(), settings);
        auto showing = showTermDialog(context, warning, true);
        const QVariant answer = co_await showing;
        // A dialog dismissed without pressing a button may leave a variant that holds no bool.
        // Testing the type first makes that count as a refusal, so nothing goes public without an
        // explicit true.
        if (answer.typeId() != QMetaType::Bool || !answer.toBool() || !alive)
            co_return;
    }
    // An exception from enable() passes through this coroutine to whoever awaits it; nothing is
    // caught here.
    auto enabling = alive->enable(std::move(preview));
    co_await enabling;
}

// ---- The preview dialog

PreviewDialog::PreviewDialog(const Services &services, const AppLocalizations &l10n, std::optional<Preview> editing,
                             QWidget *parent)
    : TermDialog(editing ? l10n.previewDialogEdit() : l10n.previewDialogNew(),
                 {.content = new QWidget, .maxWidth = 500}, parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_editing(std::move(editing))
{
    setObjectName(QStringLiteral("previewDialog"));
    // The title above was chosen from the editing parameter before it was moved into m_editing;
    // from here on read m_editing. Zone and both switches live in members that refresh() copies
    // into the controls, so they are set before any control is built.
    if (m_editing) {
        m_zoneId = m_editing->zoneId;
        m_hostHeader = m_editing->localHostHeader;
        m_https = m_editing->localHttps;
    }
    QVBoxLayout *column = formColumn(content());

    // Name . zone
    auto *nameBox = new QWidget;
    auto *nameColumn = formColumn(nameBox);
    nameColumn->setSpacing(6);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = new TermTextInput({.hint = l10n.previewNameHint(), .autofocus = true}, nameBox);
    m_name->setObjectName(QStringLiteral("previewName"));
    m_name->lineEdit()->setMaxLength(kNameMax);
    if (m_editing)
        m_name->setText(m_editing->name);
    nameLine->addWidget(m_name, 1);
    auto *dot = new StyledText(QStringLiteral("."), nameBox);
    dot->size(16).weight(600).role(&Sem::muted);
    nameLine->addWidget(dot);
    // Holds two widgets that take turns: the m_zoneNone text while there are no active zones, and
    // the zone picker otherwise. refresh() does the swapping.
    m_zoneSlot = new QWidget(nameBox);
    auto *zoneLayout = new QHBoxLayout(m_zoneSlot);
    zoneLayout->setContentsMargins(0, 0, 0, 0);
    m_zoneNone = new StyledText({}, m_zoneSlot);
    m_zoneNone->setObjectName(QStringLiteral("previewZoneNone"));
    m_zoneNone->size(14).role(&Sem::muted);
    zoneLayout->addWidget(m_zoneNone);
    nameLine->addWidget(m_zoneSlot, 1);
    nameColumn->addLayout(nameLine);
    m_address = new StyledText({}, nameBox);
    m_address->setObjectName(QStringLiteral("previewAddress"));
    m_address->size(12).wrap();
    nameColumn->addWidget(m_address);
    column->addWidget(formRow(l10n.previewNameLabel(), nameBox, content()));
    column->addSpacing(16);

    // Port and the listening ports
    auto *portBox = new QWidget;
    auto *portColumn = formColumn(portBox);
    portColumn->setSpacing(8);
    auto *portLine = new QHBoxLayout;
    portLine->setSpacing(10);
    m_port = new TermTextInput({.hint = l10n.previewPortHint(), .keyboardType = TermKeyboardType::number}, portBox);
    m_port->setObjectName(QStringLiteral("previewPort"));
    m_port->setFixedWidth(120);
    if (m_editing)
        m_port->setText(QString::number(m_editing->port));
    portLine->addWidget(m_port);
    m_listening = mutedText(l10n.previewListening(), portBox);
    // The label and the chip box stay hidden until setPorts() has at least one chip to show, so a
    // slow or failed port scan leaves no empty heading.
    m_listening->hide();
    portLine->addWidget(m_listening);
    portLine->addStretch(1);
    portColumn->addLayout(portLine);
    m_chipBox = new QWidget(portBox);
    // The layout is not kept in a member; setPorts() reaches it through m_chipBox->layout().
    new FlowLayout(m_chipBox, 6, 6);
    m_chipBox->hide();
    portColumn->addWidget(m_chipBox);
    column->addWidget(formRow(l10n.previewPortLabel(), portBox, content()));
    column->addSpacing(12);

    // Advanced
    auto *toggle = new TermButton(l10n.previewAdvanced() + u" ▾", {.small = true}, content());
    toggle->setObjectName(QStringLiteral("previewAdvancedToggle"));
    m_advancedToggle = toggle;
    column->addWidget(toggle, 0, Qt::AlignLeft);
    m_advanced = new QWidget(content());
    m_advanced->setObjectName(QStringLiteral("previewAdvanced"));
    auto *advancedColumn = formColumn(m_advanced);
    advancedColumn->setContentsMargins(0, 10, 0, 0);
    advancedColumn->setSpacing(10);
    m_hostSwitch = new TermSwitch(
        m_hostHeader,
        [this](bool on) {
            // Store first, then refresh: refresh() sets the switch from m_hostHeader, so in the
            // other order the switch would be put back to its old value. The HTTPS switch below
            // follows the same pattern.
            m_hostHeader = on;
            refresh();
        },
        l10n.previewHostHeader());
    m_hostSwitch->setObjectName(QStringLiteral("previewHostHeader"));
    advancedColumn->addWidget(switchWithHelp(m_hostSwitch, l10n.previewHostHeaderHelp(), m_advanced));
    m_httpsSwitch = new TermSwitch(
        m_https,
        [this](bool on) {
            m_https = on;
            refresh();
        },
        l10n.previewHttps());
    m_httpsSwitch->setObjectName(QStringLiteral("previewHttps"));
    advancedColumn->addWidget(switchWithHelp(m_httpsSwitch, l10n.previewHttpsHelp(), m_advanced));
    m_advanced->hide();
    column->addWidget(m_advanced);
    toggle->setOnPressed([this, toggle] {
        // isHidden() reports the widget's own hidden flag, while isVisible() would also be false
        // whenever a parent is not shown. The label on the next line reads the flag after the
        // change, so the first press reveals the section and turns the arrow up.
        m_advanced->setVisible(m_advanced->isHidden());
        toggle->setLabel(m_l10n.previewAdvanced() + (m_advanced->isHidden() ? u" ▾" : u" ▴"));
    });

    m_error = new TermNote({}, TermNoteKind::error);
    m_error->setObjectName(QStringLiteral("previewError"));
    column->addWidget(noteSlot(m_error, content()));
    // The slot around the note is hidden, not just the note, so that an absent error takes no room
    // in the form. refresh() shows and hides the same parent, so the note has to stay inside its
    // slot.
    m_error->parentWidget()->hide();

    m_cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    m_cancel->setObjectName(QStringLiteral("previewCancel"));
    actionRow()->layout()->addWidget(m_cancel);
    // Created without a handler. refresh() supplies one once a zone is known and no save is
    // running.
    m_save = new TermButton(m_editing ? l10n.previewSave() : l10n.previewCreateOn(), {.primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("previewSave"));
    actionRow()->layout()->addWidget(m_save);

    // Connected after the initial name was filled in, so that text does not trigger refresh()
    // while the form is still being built. The call at the end of the constructor draws the first
    // state, when the widgets it touches all exist.
    connect(m_name, &TermTextInput::textChanged, this, [this] { refresh(); });
    if (auto *connection = services.find<CloudflareConnection>()) {
        connect(connection, &NotifyingService::changed, this, [this] { refresh(); });
        // Asks for a check only if there is no result yet and none is under way. The returned
        // value is ignored because zones() reads lastCheck(), and the changed signal connected
        // above brings the form up to date.
        if (!connection->lastCheck() && !connection->checking())
            runFor(
                this, connection->recheck(), [](std::optional<CfCheck>) {}, lcPreviewsTab(),
                QStringLiteral("Cloudflare 확인 실패: "));
    }
    // The ports arrive later through setPorts(); until then the form is fully usable with a typed
    // number.
    if (LocalPorts *ports = portsOf(services))
        runFor(
            this, ports->listening(), [this](std::vector<ListeningPort> found) { setPorts(found); }, lcPreviewsTab(),
            QStringLiteral("듣는 포트 읽기 실패: "));
    m_name->lineEdit()->setFocus(Qt::OtherFocusReason);
    refresh();
}

// Lists the active zones of the latest check, in the order the check gave them. No connection, no
// check so far and a check without active zones all give the same empty list.
QList<CfZone> PreviewDialog::zones() const
{
    QList<CfZone> active;
    const auto *connection = m_services.find<CloudflareConnection>();
    const std::optional<CfCheck> check = connection ? connection->lastCheck() : std::nullopt;
    if (check) {
        for (const CfZone &z : check->zones) {
            if (z.active)
                active << z;
        }
    }
    return active;
}

// Works out the effective zone on each call: the chosen one if it is still active, else the first
// active one, else nothing. With "b" chosen and "a" and "c" active, the result is "a". m_zoneId is
// left alone, so "b" is selected again if a later check lists it.
std::optional<CfZone> PreviewDialog::zone() const
{
    const QList<CfZone> active = zones();
    for (const CfZone &z : active) {
        if (m_zoneId && z.id == *m_zoneId)
            return z;
    }
    if (active.isEmpty())
        return std::nullopt;
    return active.first();
}

// The constructor asks for the ports once. Chips are added to whatever is already in the box, so a
// second call would append to the first set instead of replacing it.
void PreviewDialog::setPorts(const std::vector<ListeningPort> &ports)
{
    std::vector<ListeningPort> sorted = ports;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.port < b.port; });
    // Cutting after the sort keeps the lowest port numbers: with 15 ports listening, the three
    // highest get no chip, though they can still be typed.
    if (sorted.size() > std::size_t(kMaxChips))
        sorted.resize(kMaxChips);
    for (const ListeningPort &p : sorted) {
        // The click handler outlives this loop and the sorted vector, so it captures the number by
        // value and not the loop's reference.
        const int port = p.port;
        auto *chip = new Ec2Preset(
            QString::number(port)
            + QStringLiteral(" (") + p.command + QLatin1Char(')'),
                             [this, port] { m_port->setText(QString::number(port)); }, m_chipBox);
        chip->setObjectName(QStringLiteral("previewPortChip_") + QString::number(port));
        m_chipBox->layout()->addWidget(chip);
        m_chips << chip;
    }
    m_listening->setVisible(!m_chips.isEmpty());
    m_chipBox->setVisible(!m_chips.isEmpty());
}

// Brings the form in line with the members and the latest zone check. It runs after each edit,
// switch change, zone pick, connection change and save step, so it must be cheap and repeatable.
// When active is not empty, zone() is sure to return a value, which is why current is dereferenced
// unchecked in the else branch.
void PreviewDialog::refresh()
{
    const QList<CfZone> active = zones();
    const std::optional<CfZone> current = zone();
    const auto *connection = m_services.find<CloudflareConnection>();
    if (active.isEmpty()) {
        // Deleting a null pointer does nothing, so this also covers the state before a first
        // picker exists. The reset afterwards is needed because the other branch tests the
        // pointer.
        delete m_zonePicker;
        m_zonePicker = nullptr;
        m_zoneNone->setText(connection && connection->checking() ? QStringLiteral("…") : QString());
        m_zoneNone->show();
    } else {
        QList<QString> ids;
        for (const CfZone &z : active)
            ids << z.id;
        // Picking a zone calls refresh() from the picker's own callback. The number of zones is
        // the same then, so the picker is reused and not deleted while its callback is still
        // running.
        if (!m_zonePicker || m_zonePicker->optionLabels().size() != active.size()) {
            delete m_zonePicker;
            m_zonePicker = new TermFieldPicker<QString>(
                current->id, ids,
                [this](const QString &id) {
                    m_zoneId = id;
                    refresh();
                },
                [this](const QString &id) {
                    // Names are looked up at call time, not captured, so they follow the latest
                    // check. An id that is no longer active is shown as it is.
                    for (const CfZone &z : zones()) {
                        if (z.id == id)
                            return z.name;
                    }
                    return id;
                },
                m_zoneSlot);
            m_zonePicker->setObjectName(QStringLiteral("previewZone"));
            m_zoneSlot->layout()->addWidget(m_zonePicker);
        }
        // Shows the effective zone from zone(), which can be the first-zone fallback and not what
        // m_zoneId holds.
        m_zonePicker->setValue(current->id);
        m_zoneNone->hide();
    }

    const QString rule = m_l10n.previewNameRule();
    // The message text itself tells a name error from the others, so no extra flag is kept. An
    // unset m_errorText never equals a string. A name error colours the field and the address
    // line; other errors go to the note at the bottom.
    const bool nameError = m_errorText == rule;
    m_name->setError(nameError);
    if (nameError || !current) {
        m_address->setText(rule);
        m_address->mono(false).role(nameError ? &Sem::danger : &Sem::muted);
    } else {
        const QString name = m_name->text().trimmed().toLower();
        m_address->setText(QStringLiteral("→ https://") + (name.isEmpty() ? QString() : name + QLatin1Char('.'))
                                          + current->name);
        m_address->mono().role(&Sem::textSub);
    }
    const bool otherError = m_errorText && !nameError;
    m_error->setText(otherError ? *m_errorText : QString());
    m_error->parentWidget()->setVisible(otherError);
    m_hostSwitch->setValue(m_hostHeader);
    m_httpsSwitch->setValue(m_https);
    m_save->setBusy(m_busy);
    // Without a zone, or while a save is running, the button gets an empty function, so pressing
    // it cannot start save().
    m_save->setOnPressed(current && !m_busy ? std::function<void()>([this] { save(); }) : std::function<void()>());
}

// Validates the name first, then port and zone, and stops at the first problem, so one message
// shows at a time. A message stays while the user types and is cleared by the next save that
// passes both checks.
void PreviewDialog::save()
{
    PreviewBook *book = m_services.find<PreviewBook>();
    if (m_busy || !book)
        return;
    const QString name = m_name->text().trimmed().toLower();
    const std::optional<int> port = ec2PortValue(m_port->text());
    const std::optional<CfZone> chosen = zone();
    if (!validPreviewName(name)) {
        m_errorText = m_l10n.previewNameRule();
        refresh();
        return;
    }
    if (!port || !chosen) {
        m_errorText = m_l10n.previewPortHint();
        refresh();
        return;
    }
    // Set before refresh() so the button shows as busy and loses its handler before the request
    // starts. Both callbacks below must clear it, or the dialog could not save again.
    m_busy = true;
    m_errorText.reset();
    refresh();
    auto done = [this](const Preview &saved) {
        m_busy = false;
        // The user may have closed the dialog while the request was running. The save itself still
        // stands, but there is no open route left to hand the result to.
        if (DialogRoute *route = DialogRoute::of(this); route && !route->isClosed())
            route->close(QVariant::fromValue(saved));
    };
    // Rethrows the stored exception to sort it by type. A PreviewFailure gets its translated text;
    // anything else is logged and shown by its raw description. The dialog stays open with its
    // input, so the user can correct it and save again.
    auto failed = [this](std::exception_ptr failure) {
        m_busy = false;
        try {
            std::rethrow_exception(failure);
        } catch (const PreviewFailure &f) {
            m_errorText = previewProblemText(m_l10n, f);
        } catch (...) {
            qCWarning(lcPreviewsTab).noquote() << "터널링 저장 실패:" << describeException(failure);
            m_errorText = describeException(failure);
        }
        refresh();
    };
    if (!m_editing) {
        auto creating = book->create(name, *port, chosen->id, chosen->name, m_hostHeader, m_https);
        runFor(this, std::move(creating), done, failed);
        return;
    }
    // Starts from the preview being edited and replaces the fields this form offers; the rest,
    // such as the id, comes from m_editing.
    const Preview edited = m_editing->copyWith({.name = name,
                                                .zoneId = chosen->id,
                                                .zoneName = chosen->name,
                                                .port = *port,
                                                .localHostHeader = m_hostHeader,
                                                .localHttps = m_https});
    auto updating = book->update(edited);
    // Unlike create(), update() hands no preview to its callback, so the edited copy is captured
    // and becomes the dialog's result.
    runFor(
        this, std::move(updating), [done, edited] { done(edited); }, failed);
}

QCoro::Task<std::optional<Preview>> showPreviewDialog(QWidget *context, const Services &services,
                                                      std::optional<Preview> editing)
{
    // Has to be read before editing is moved into the dialog two lines below.
    const bool creating = !editing;
    QPointer<QWidget> caller(context);
    auto *dialog = new PreviewDialog(services, AppLocalizations::of(context), std::move(editing));
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // Cancelling closes the dialog without a Preview in the variant, which the caller sees as
    // nullopt.
    if (!result.canConvert<Preview>())
        co_return std::nullopt;
    const Preview saved = result.value<Preview>();
    // A new preview goes straight on to being switched on; an edited one does not. If the calling
    // widget was deleted or hidden while the dialog was open, the preview stays saved but this
    // step is skipped. The same goes for a declined public warning: saved is still returned.
    if (creating && caller && caller->isVisible()) {
        // services is a reference used again here, after the dialog has closed, so the caller has
        // to keep it alive until this coroutine ends.
        auto turningOn = turnOnPreview(caller, services, saved);
        co_await turningOn;
    }
    co_return saved;
}

// ---- A row

PreviewListRow::PreviewListRow(const Services &services, const AppLocalizations &l10n, Preview preview, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_preview(std::move(preview))
{
    setObjectName(QStringLiteral("previewRow_") + m_preview.id);
    const PreviewBook *book = services.find<PreviewBook>();
    // Status and problem are read once; the row listens to no signals and is replaced when the tab
    // rebuilds. Without a book the row reads as off, with no problem.
    const PreviewStatus status = book ? book->statusOf(m_preview) : PreviewStatus::off;
    const std::optional<PreviewFailure> problem = book ? book->problemOf(m_preview.id) : std::nullopt;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *card = new RowCard(this);
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(14, 10, 10, 10);
    line->setSpacing(14);
    // The switch shows the stored enabled flag, while dot and text show the live status. An
    // enabled preview whose tunnel is down therefore has its switch on beside a warning dot.
    m_switch = new TermSwitch(
        m_preview.enabled, [this](bool on) { flip(on); }, m_preview.hostname(), card);
    m_switch->setObjectName(QStringLiteral("previewSwitch"));
    line->addWidget(m_switch);
    auto *local = new StyledText(QStringLiteral("→ localhost:") + QString::number(m_preview.port), card);
    local->setObjectName(QStringLiteral("previewLocal"));
    local->size(12).mono().role(&Sem::muted);
    line->addWidget(local);
    line->addStretch(1);
    auto *dot = new StateDot(statusRole(status), card);
    m_dot = dot;
    line->addWidget(dot);
    m_status = new StyledText(statusText(l10n, status), card);
    m_status->setObjectName(QStringLiteral("previewStatus"));
    m_status->size(12).weight(500).role(&Sem::textSub);
    line->addWidget(m_status);
    line->addSpacing(6);
    if (m_preview.enabled) {
        m_copy = new TermButton(l10n.previewCopy(), {.onPressed = [this] { copy(); }, .small = true}, card);
        m_copy->setObjectName(QStringLiteral("previewCopy"));
        line->addWidget(m_copy);
        m_open = new TermButton(l10n.previewOpen(), {.onPressed = [this] { open(); }, .small = true}, card);
        m_open->setObjectName(QStringLiteral("previewOpen"));
        line->addWidget(m_open);
    }
    auto *more = new ec2tab::IconButton(ShellIcon::more, &Sem::muted, l10n.previewEdit(), {}, card);
    more->setObjectName(QStringLiteral("previewMenu"));
    QObject::connect(more, &QAbstractButton::clicked, this, [this, more] {
        const QStringList labels{m_l10n.previewEdit(), m_l10n.deleteAction()};
        auto *menu = new TermPickerMenu(labels, {false, false}, -1, more);
        menu->setObjectName(QStringLiteral("previewRowMenu"));
        // Indexes refer to the labels list: 1 is delete, and the chosen handler below treats 0 as
        // edit. Reordering the labels means changing both.
        menu->setDanger(1);
        const QPoint corner = more->mapToGlobal(QPoint(more->width(), more->height() + 4));
        // Lines up the right edge of the menu's card with the button's. QRect::right() is the last
        // pixel inside, hence the extra 1: with the button ending at x = 500 and a card spanning
        // 10 to 189 within the menu, the menu moves to 310 and the card's last pixel is 499.
        menu->move(corner.x() - menu->card().right() - 1, corner.y() - menu->card().top());
        QObject::connect(menu, &TermPickerMenu::chosen, this, [this](int index) {
            runMenu(index == 0 ? QStringLiteral("edit") : QStringLiteral("delete"));
        });
        menu->show();
        menu->setFocus(Qt::PopupFocusReason);
    });
    line->addWidget(more);
    column->addWidget(card);

    if (status == PreviewStatus::portSilent) {
        m_silent = new StyledText(l10n.previewStatePortSilentHelp(m_preview.port), this);
        m_silent->setObjectName(QStringLiteral("previewSilent"));
        m_silent->size(12).role(&Sem::warn).wrap();
        m_silent->setContentsMargins(14, 0, 14, 0);
        column->addWidget(m_silent);
    }
    // Tested apart from the status, so the note can appear below the silent-port help as well as
    // on its own.
    if (problem) {
        m_problem = new TermNote(previewProblemText(l10n, *problem), TermNoteKind::error, {}, this);
        m_problem->setObjectName(QStringLiteral("previewProblem"));
        column->addWidget(m_problem);
    }
}

// Neither direction changes the switch by hand. The book does the work, its change signal rebuilds
// the tab, and the new row shows the new state. If the user declines the warning, the switch
// already shows off and nothing has to be undone.
void PreviewListRow::flip(bool on)
{
    PreviewBook *book = m_services.find<PreviewBook>();
    // Inert while the book is switching it.
    if (!book || book->statusOf(m_preview) == PreviewStatus::working) {
        m_switch->setValue(m_preview.enabled);
        return;
    }
    // The row shows the stored state until the book has switched it.
    m_switch->setValue(m_preview.enabled);
    // Turning on passes through the public warning; turning off exposes nothing and goes straight
    // to the book.
    if (on)
        runFor(this, turnOnPreview(this, m_services, m_preview), lcPreviewsTab(), QStringLiteral("터널링 켜기 실패: "));
    else
        runFor(this, book->disable(m_preview), lcPreviewsTab(), QStringLiteral("터널링 끄기 실패: "));
}

void PreviewListRow::copy()
{
    QGuiApplication::clipboard()->setText(m_preview.url());
    showNotice(this, m_l10n.previewCopied());
}

void PreviewListRow::open()
{
    if (LinkOpener *opener = linkOpenerOf(m_services))
        runFor(this, opener->open(QUrl(m_preview.url())), lcPreviewsTab(), QStringLiteral("주소 열기 실패: "));
}

void PreviewListRow::runMenu(const QString &value)
{
    // Anything other than "edit" leads to deletion, though confirmDelete() still asks first.
    if (value == QStringLiteral("edit")) {
        auto editing = showPreviewDialog(this, m_services, m_preview);
        runFor(
            this, std::move(editing), [](std::optional<Preview>) {}, lcPreviewsTab(),
            QStringLiteral("터널링 고치기 실패: "));
        return;
    }
    confirmDelete();
}

void PreviewListRow::confirmDelete()
{
    const Services *services = &m_services;
    // The action runs after the user confirms, so it takes its own copy of the preview and does
    // not read m_preview at that later time.
    const Preview preview = m_preview;
    confirmThen(
        this,
        {.title = m_l10n.previewDeleteTitle(),
         .body = m_l10n.previewDeleteBody(m_preview.url()),
         .confirmLabel = m_l10n.deleteAction(),
         .kind = TermButtonKind::danger},
        [services, preview]() -> QCoro::Task<> {
            PreviewBook *book = services->find<PreviewBook>();
            // Both sides of the conditional need the same type, so a missing book is answered with
            // a coroutine that finishes at once.
            return book ? book->remove(preview) : QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
        },
        lcPreviewsTab(), QStringLiteral("터널링 지우기 실패: "));
}

// ---- The tab

PreviewsTab::PreviewsTab(const Services &services, const AppLocalizations &l10n, std::function<void()> onConnect,
                         QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
    , m_onConnect(std::move(onConnect))
{
    setObjectName(QStringLiteral("previewsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Rebuilding waits for the event loop, so a row's own handler never runs in a deleted row.
    auto later = [this] { m_rebuild.schedule(); };
    if (auto *connection = services.find<CloudflareConnection>())
        connect(connection, &NotifyingService::changed, this, later);
    if (auto *book = services.find<PreviewBook>())
        connect(book, &NotifyingService::changed, this, later);
    // Called directly since no rows exist yet; later rebuilds go through the scheduler.
    rebuild();
}

// Searches the widget tree, so the result matches what is currently built. The pointers hold until
// the next rebuild, which deletes the rows.
QList<PreviewListRow *> PreviewsTab::rows() const
{
    return findChildren<PreviewListRow *>();
}

// Drops the whole body and builds it again from the services. It deletes at once, so it must not
// be called from a handler of a widget inside the body; such changes go through
// m_rebuild.schedule(). The scroll area is new each time, so the scroll position starts over.
void PreviewsTab::rebuild()
{
    // This pass already covers whatever a pending request was for, so the request is cancelled to
    // avoid a second build.
    m_rebuild.cancel();
    if (m_body) {
        layout()->removeWidget(m_body);
        delete m_body;
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    layout()->addWidget(m_body);

    const auto *connection = m_services.find<CloudflareConnection>();
    // Without a connection the connect prompt takes the whole tab, and previews in the book are
    // not listed. Connecting fires the changed signal, which brings the full view.
    if (!connection || !connection->connected()) {
        m_connect = new TermButton(m_l10n.previewsConnect(), {.onPressed =
                                                                  [this] {
                                                                      if (m_onConnect)
                                                                          m_onConnect();
                                                                  },
                                                              .primary = true});
        m_connect->setObjectName(QStringLiteral("previewsConnect"));
        column->addWidget(new EmptyState(shellIcon(ShellIcon::globe), m_l10n.previewsConnectTitle(),
                                         m_l10n.previewsConnectHint(), m_connect, m_body),
                          1);
        return;
    }

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *label = mutedText(m_l10n.previewsThisMachine(), m_body, 13);
    // mutedText() turns wrapping on; this heading shares its line with the tunnel state and the
    // button, so it is kept on one line.
    label->wrap(false);
    head->addWidget(label);
    head->addWidget(new TunnelLine(m_services, m_l10n, m_body), 1);
    m_create = new TermButton(m_l10n.previewsCreate(),
                              {.onPressed =
                                   [this] {
                                       // nullopt asks for a new preview. The tab itself is the
                                       // calling widget, and it survives the rebuild that follows
                                       // a creation, so the step of switching on still finds its
                                       // caller.
                                       auto showing = showPreviewDialog(this, m_services, std::nullopt);
                                       runFor(
                                           this, std::move(showing), [](std::optional<Preview>) {}, lcPreviewsTab(),
                                           QStringLiteral("터널링 생성 실패: "));
                                   },
                               .primary = true});
    m_create->setObjectName(QStringLiteral("previewsCreate"));
    head->addWidget(m_create);
    column->addLayout(head);
    column->addSpacing(16);

    const PreviewBook *book = m_services.find<PreviewBook>();
    // A missing book looks the same as an empty one and leads to the empty state.
    const QList<Preview> previews = book ? book->previews() : QList<Preview>();
    if (previews.isEmpty()) {
        auto *empty = new EmptyState(shellIcon(ShellIcon::globe), m_l10n.previewsEmptyTitle(),
                                     m_l10n.previewsEmptyHint(), nullptr, m_body);
        empty->setObjectName(QStringLiteral("previewsEmpty"));
        column->addWidget(empty, 1);
    } else {
        auto *scroll = new QScrollArea(m_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const Preview &p : previews)
            rows->addWidget(new PreviewListRow(m_services, m_l10n, p, list));
        // Takes up the spare height, so a short list stays at the top and its rows are not
        // stretched to fill the scroll area.
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    column->addSpacing(16);
    column->addWidget(
        new PageNotes({m_l10n.previewsNoteSwitch(), m_l10n.previewsNoteRoot(), m_l10n.previewsNoteForeign()},
                      m_l10n.helpTitle(), false, m_body));
}

} // namespace vt
