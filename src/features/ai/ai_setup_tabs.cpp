/*
 * Builds the setup tabs: a guide with text to copy for the chosen client, a table of what the AI
 * may do per server grade with this machine's defaults, and an editor for the rules. The guide and
 * the permissions tab throw their body away and build it anew when the state they show changes,
 * while the rules tab is built once and refreshes its status and buttons, so typed text survives.
 * Changes are written to AppSettings, and watching it brings them back on screen. Hub and settings
 * may be absent; the tabs then show defaults or say that the path is unknown.
 */
#include "features/ai/ai_setup_tabs.h"

#include "app/core/services.h"
#include "app/mcp/mcp_hub.h"
#include "app/settings/app_settings.h"
#include "domain/models/json.h"
#include "domain/permissions/permissions.h"
#include "features/ai/mono_text.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/length_limit.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_text_area.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

namespace {

StyledText *setupBodyText(const QString &text, QWidget *parent, SemRole role = &Sem::text)
{
    auto *label = new StyledText(text, parent);
    label->size(13).lineHeight(1.6).role(role).wrap();
    return label;
}

StyledText *setupHeading(const QString &text, QWidget *parent)
{
    auto *label = new StyledText(text, parent);
    label->size(15).weight(600);
    return label;
}

// A left-aligned column at most `maxWidth` wide inside `owner`, which fills its place.
QVBoxLayout *setupColumn(QWidget *owner, int maxWidth)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *inner = new QWidget(owner);
    inner->setMaximumWidth(maxWidth);
    // The stretch factor gives the inner widget the width first, up to its maximum, and the spacer
    // takes the rest: with maxWidth 700 in an owner 1000 wide, 300 go to the spacer.
    row->addWidget(inner, 1);
    row->addStretch(0);
    auto *column = tightColumn(inner);
    column->setSpacing(14);
    return column;
}

QWidget *setupLeftAligned(QWidget *widget, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout also takes ownership for the holder, so callers can pass a widget made without a
    // parent. The stretch after it keeps the widget from being pulled across the column.
    row->addWidget(widget);
    row->addStretch(1);
    return holder;
}

// Characters that still mean something to a POSIX shell between double quotes.
bool expandsInDoubleQuotes(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c == u'"' || c == u'$' || c == u'`' || c == u'\\' || c == u'!'; });
}

} // namespace

QString guideSnippet(GuideClient client, const QString &helperPath)
{
    if (client == GuideClient::desktop) {
        // The braces build an object of the form {"mcpServers": {name: {"command": path}}}. Going
        // through the JSON library escapes the path, so a backslash in it comes out doubled.
        const Json config{{"mcpServers", Json{{toStd(McpHub::serverName()), Json{{"command", toStd(helperPath)}}}}}};
        return toQString(config.dump(2));
    }
    QString quoted;
    // Double quotes are enough for a path with spaces or an apostrophe. If it holds a character
    // the shell would still act on, single quotes are used, since a POSIX shell expands nothing
    // between them.
    if (expandsInDoubleQuotes(helperPath)) {
        QString inner = helperPath;
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: /opt/$x/it's becomes '/opt/$x/it'\''s'.
        inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        quoted = QLatin1Char('\'') + inner + QLatin1Char('\'');
    } else {
        quoted = QLatin1Char('"') + helperPath + QLatin1Char('"');
    }
    // The `--` ends the command's own options, so what follows is taken as the helper to run.
    return QStringLiteral("claude mcp add --scope user ") + McpHub::serverName() + QStringLiteral(" -- ") + quoted;
}

// The copied state is fixed at construction; GuideTab changes the button's label and icon by
// building a new Snippet.
Snippet::Snippet(const QString &text, bool copied, std::function<void()> onCopy, const AppLocalizations &l10n,
                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aiSnippet"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    m_text = new MonoText(text, &Sem::text, this);
    m_text->setObjectName(QStringLiteral("aiSnippetText"));
    row->addWidget(m_text, 1);
    m_copy = new TermButton(
        copied ? l10n.guideCopied() : l10n.guideCopy(),
        {.onPressed = std::move(onCopy), .icon = shellIcon(copied ? ShellIcon::check : ShellIcon::copy), .small = true},
        this);
    m_copy->setObjectName(QStringLiteral("aiSnippetCopy"));
    row->addWidget(m_copy, 0, Qt::AlignTop);
}

void Snippet::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(sem.line, 1));
    p.setBrush(sem.sunken);
    // The half-pixel inset centres the one-pixel pen on the pixels, which keeps the border sharp
    // and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

GuideTab::GuideTab(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_hub(services.find<McpHub>())
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("aiGuideTab"));
    m_column = tightColumn(this);
    // The hub also notifies for every connection; only its path and start error matter here, and a
    // rebuild would drop a selection in the snippet.
    services.watch<McpHub>(this, [this] {
        // Compares with what the last rebuild recorded, so other hub notifications leave the page
        // alone.
        if (m_hub && (m_hub->helperPath() != m_shownPath || m_hub->startError() != m_shownError))
            rebuild();
    });
    rebuild();
}

void GuideTab::setClient(GuideClient client)
{
    m_client = client;
    // Forgets the copied text, so coming back to the first client shows the copy label again.
    m_copied.reset();
    rebuild();
}

void GuideTab::copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    // Keeps the text instead of a flag: rebuild compares it with the current snippet, so a changed
    // helper path brings the copy label back. The argument belongs to the closure of the button
    // being replaced, so it is used before the rebuild.
    m_copied = text;
    rebuild();
}

void GuideTab::rebuild()
{
    clearColumn(m_column);
    // The old snippet goes with the cleared column, and no new one is made while the helper path
    // is unknown.
    m_snippet = nullptr;
    m_body = new QWidget(this);
    m_column->addWidget(m_body);
    m_column->addStretch(1);
    QVBoxLayout *column = setupColumn(m_body, maxWidth);
    const bool code = m_client == GuideClient::code;

    auto *clients = new TermSegmented<GuideClient>(
        m_client, {{GuideClient::code, m_l10n.guideClientCode()}, {GuideClient::desktop, m_l10n.guideClientDesktop()}},
        [this](const GuideClient &client) { setClient(client); });
    clients->setObjectName(QStringLiteral("aiGuideClient"));
    column->addWidget(setupLeftAligned(clients, m_body));

    const std::optional<QString> error = m_hub ? m_hub->startError() : std::nullopt;
    // Recorded even when there is no error, as is the path further down; the hub callback compares
    // against both, and a stale value would make it rebuild on each notification.
    m_shownError = error;
    if (error) {
        // The error text comes from the runner: shown as plain text.
        auto *note = new TermNote(m_l10n.guideStartError(*error), TermNoteKind::error, {}, m_body);
        note->setObjectName(QStringLiteral("aiGuideStartError"));
        column->addWidget(note);
    }

    auto *stepOne = setupBodyText(code ? m_l10n.guideStepOneCode() : m_l10n.guideStepOneDesktop(), m_body);
    stepOne->setObjectName(QStringLiteral("aiGuideStepOne"));
    stepOne->weight(600);
    column->addWidget(stepOne);
    if (!code) {
        auto *configPath = new MonoText(m_l10n.guideDesktopConfigPath(), &Sem::text, m_body);
        configPath->setObjectName(QStringLiteral("aiGuideConfigPath"));
        column->addWidget(configPath);
    }

    const std::optional<QString> helper = m_hub ? m_hub->helperPath() : std::nullopt;
    m_shownPath = helper;
    if (helper) {
        const QString text = guideSnippet(m_client, *helper);
        // An unset m_copied is unequal to the text, so the button starts as not copied. The
        // closure holds its own copy of the text, so the clipboard gets exactly what is shown.
        m_snippet = new Snippet(
            text, m_copied == text, [this, text] { copy(text); }, m_l10n, m_body);
        column->addWidget(m_snippet);
    } else {
        // Also reached without a hub. Once the hub reports a path, its callback rebuilds the page
        // with the snippet.
        auto *unknown = setupBodyText(m_l10n.pairUnknown(), m_body, &Sem::muted);
        unknown->setObjectName(QStringLiteral("aiGuideUnknown"));
        column->addWidget(unknown);
    }
    if (code) {
        auto *scope = setupBodyText(m_l10n.guideScopeNote(), m_body, &Sem::muted);
        scope->setObjectName(QStringLiteral("aiGuideScope"));
        scope->size(12);
        column->addWidget(scope);
    }
    column->addSpacing(4);
    auto *stepTwo = setupBodyText(code ? m_l10n.guideStepTwoCode() : m_l10n.guideStepTwoDesktop(), m_body);
    stepTwo->weight(600);
    column->addWidget(stepTwo);
    auto *stepThree = setupBodyText(m_l10n.guideStepThree(), m_body);
    stepThree->weight(600);
    column->addWidget(stepThree);
    // Here the path appears as it is, without the shell quoting or JSON escaping it has in the
    // snippet.
    if (helper) {
        column->addSpacing(4);
        auto *label = new StyledText(m_l10n.guideHelperPath(), m_body);
        label->size(12).weight(500).role(&Sem::muted);
        column->addWidget(label);
        auto *path = new MonoText(*helper, &Sem::text, m_body);
        path->setObjectName(QStringLiteral("aiGuideHelperPath"));
        column->addWidget(path);
    }
    column->addSpacing(4);
    column->addWidget(setupBodyText(m_l10n.guideLocalOnly(), m_body, &Sem::muted));
}

QList<int> PermissionsTab::minuteChoices(int current)
{
    QList<int> choices{10, 20, 30, 60, 120};
    // Keeps a stored value that is not among the presets selectable: 45 gives 10, 20, 30, 45, 60,
    // 120, while 30 leaves the list as it is. It is appended at the end, hence the sort.
    if (!choices.contains(current))
        choices << current;
    std::sort(choices.begin(), choices.end());
    return choices;
}

PermissionsTab::PermissionsTab(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_settings(services.find<AppSettings>())
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("aiPermissionsTab"));
    m_column = tightColumn(this);
    // The controls below just write to the settings and do not redraw; this callback is what shows
    // the new value.
    services.watch<AppSettings>(this, [this] { rebuild(); });
    rebuild();
}

void PermissionsTab::rebuild()
{
    clearColumn(m_column);
    m_body = new QWidget(this);
    m_column->addWidget(m_body);
    m_column->addStretch(1);
    QVBoxLayout *column = setupColumn(m_body, maxWidth);

    auto *table = new QWidget(m_body);
    table->setObjectName(QStringLiteral("aiGradeTable"));
    auto *rows = tightColumn(table);
    // There is no grid: the columns line up because the heading and the grade rows share this
    // fixed first width and equal stretch. In a table 720 wide, margins take 8, the first cell 160
    // and the gaps 36, which leaves 516, or 172 for each of the three cells.
    const auto line = [table](QWidget *first, const QList<QWidget *> &cells) {
        auto *row = new QWidget(table);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(4, 10, 4, 10);
        h->setSpacing(12);
        first->setFixedWidth(160);
        h->addWidget(first);
        for (QWidget *cell : cells)
            h->addWidget(cell, 1);
        return row;
    };
    const auto headCell = [table](const QString &text) {
        auto *label = new StyledText(text, table);
        label->size(12).weight(500).role(&Sem::muted);
        return label;
    };
    rows->addWidget(
        line(headCell(m_l10n.permHeadGrade()),
             {headCell(m_l10n.permHeadOpen()), headCell(m_l10n.permHeadRead()), headCell(m_l10n.permHeadInput())}));
    rows->addWidget(new HRule(table));
    for (ServerGrade grade : {ServerGrade::development, ServerGrade::staging, ServerGrade::production}) {
        auto *gradeCell = new QWidget(table);
        auto *g = new QHBoxLayout(gradeCell);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(8);
        g->addWidget(new GradeBadge(grade, true, gradeCell));
        auto *label = new StyledText(gradeLabel(m_l10n, grade), gradeCell);
        label->size(13).weight(600);
        g->addWidget(label);
        g->addStretch(1);
        QList<QWidget *> cells;
        for (AiAction action : {AiAction::openSession, AiAction::readOutput, AiAction::input}) {
            // The cells are computed from the permission rule itself, so a change to needsWorkMode
            // shows up here without touching the table.
            const bool workOnly = needsWorkMode(action, grade);
            auto *cell = new StyledText(workOnly ? m_l10n.permWorkOnly() : m_l10n.permAllowed(), table);
            cell->size(13).role(workOnly ? &Sem::warn : &Sem::ok).weight(workOnly ? 600 : 400);
            cells << cell;
        }
        auto *row = line(gradeCell, cells);
        row->setObjectName(QStringLiteral("aiGradeRow"));
        rows->addWidget(row);
        rows->addWidget(new HRule(table));
    }
    column->addWidget(table);
    for (const QString &text : {m_l10n.permNoteReadOnly(), m_l10n.permNoteHistory(), m_l10n.permNoteAiAccount()})
        column->addWidget(new TermNote(text, TermNoteKind::info, {}, m_body));

    // Without settings a default policy and no device fill the controls, which then still show a
    // value although choosing one does nothing.
    const AiPolicy policy = m_settings ? m_settings->ai() : AiPolicy();
    const std::optional<QString> device = m_settings ? m_settings->deviceId() : std::nullopt;
    column->addSpacing(10);
    column->addWidget(setupHeading(m_l10n.permThisMachine(), m_body));
    // The handlers capture this pointer instead of the tab, and test it because the service may be
    // absent.
    AppSettings *settings = m_settings;
    // Offers development and staging for this machine; production appears in the table above but
    // is not a choice here.
    auto *grade =
        new TermSegmented<ServerGrade>(policy.gradeFor(device),
                                       {{ServerGrade::development, gradeLabel(m_l10n, ServerGrade::development)},
                                        {ServerGrade::staging, gradeLabel(m_l10n, ServerGrade::staging)}},
                                       [settings](const ServerGrade &chosen) {
                                           if (settings)
                                               settings->setLocalGrade(chosen);
                                       });
    grade->setObjectName(QStringLiteral("aiLocalGrade"));
    column->addWidget(setupLeftAligned(grade, m_body));
    column->addWidget(setupBodyText(m_l10n.permThisMachineNote(), m_body, &Sem::muted));

    column->addSpacing(10);
    column->addWidget(setupHeading(m_l10n.permWorkDefault(), m_body));
    QList<std::pair<int, QString>> options;
    // The list is built around the stored value, so the control has an entry to mark as selected.
    for (int minutes : minuteChoices(policy.workDefaultMinutes()))
        options.append({minutes, m_l10n.workMinutes(minutes)});
    auto *minutes = new TermSegmented<int>(policy.workDefaultMinutes(), options, [settings](const int &chosen) {
        if (!settings)
            return;
        AiPolicy::Changes changes;
        changes.workDefaultMinutes = chosen;
        // Starts from the policy as it is at the moment of the click, not from the one read when
        // the tab was built, so a change made in between is not written back to its old value.
        settings->setAi(settings->ai().copyWith(changes));
    });
    minutes->setObjectName(QStringLiteral("aiWorkMinutes"));
    column->addWidget(setupLeftAligned(minutes, m_body));
    column->addWidget(setupBodyText(m_l10n.permWorkDefaultNote(), m_body, &Sem::muted));
}

RulesTab::RulesTab(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_settings(services.find<AppSettings>())
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("aiRulesTab"));
    auto *outer = tightColumn(this);
    auto *body = new QWidget(this);
    outer->addWidget(body);
    outer->addStretch(1);
    QVBoxLayout *column = setupColumn(body, maxWidth);

    column->addWidget(new TermNote(m_l10n.rulesIntro(), TermNoteKind::info, {}, body));
    m_editor = new TermTextArea({.minLines = 8, .maxLines = 20}, body);
    m_editor->setObjectName(QStringLiteral("aiRulesEditor"));
    m_editor->setText(storedOrDefault());
    limitLength(m_editor->editor(), AiPolicy::maxRulesLength);
    column->addWidget(m_editor);
    m_status = new StyledText(QString(), body);
    m_status->setObjectName(QStringLiteral("aiRulesStatus"));
    m_status->size(13);
    column->addWidget(m_status);

    auto *buttons = new QWidget(body);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    m_reset = new TermButton(m_l10n.rulesReset(), {}, buttons);
    m_reset->setObjectName(QStringLiteral("aiRulesReset"));
    m_save = new TermButton(m_l10n.aiSave(), {.primary = true}, buttons);
    m_save->setObjectName(QStringLiteral("aiRulesSave"));
    row->addWidget(m_reset);
    row->addStretch(1);
    row->addWidget(m_save);
    column->addWidget(buttons);

    // Connected after the first setText and once the status line and both buttons exist, because
    // refresh uses all three. An edit also ends the saved notice.
    connect(m_editor, &TermTextArea::textChanged, this, [this] {
        m_saved = false;
        refresh();
    });
    // Updates the status and the buttons but leaves the editor's text alone, so a settings change
    // elsewhere does not overwrite unsaved typing.
    services.watch<AppSettings>(this, [this] { refresh(); });
    refresh();
}

QString RulesTab::storedOrDefault() const
{
    // Without settings the built-in rules stand in, so the editor still has text to show, though
    // refresh then offers no saving.
    return m_settings ? m_settings->ai().effectiveRules() : AiPolicy::defaultRules();
}

void RulesTab::save()
{
    if (!m_settings)
        return;
    m_settings->setAi(m_settings->ai().withRules(m_editor->text()));
    // Reads the rules back from the settings, so the editor shows them in the form in which they
    // were kept.
    m_editor->setText(storedOrDefault());
    // Set after setText, whose textChanged signal would clear the flag again, and before refresh,
    // which turns it into the saved notice.
    m_saved = true;
    refresh();
}

void RulesTab::refresh()
{
    const std::optional<QString> stored = m_settings ? m_settings->ai().rules() : std::nullopt;
    // The saved notice takes precedence over the custom or default state until the next edit.
    if (m_saved) {
        m_status->setText(m_l10n.rulesSaved());
        m_status->role(&Sem::ok);
    } else {
        m_status->setText(stored ? m_l10n.rulesCustomState() : m_l10n.rulesDefaultState());
        m_status->role(&Sem::muted);
    }
    // Whitespace around the text does not count as a change: with "abc" stored, "abc" plus a
    // newline leaves Save without an action.
    const QString text = m_editor->text().trimmed();
    const QString &defaults = AiPolicy::defaultRules();
    // Reset has no action when the editor already holds the defaults. Otherwise it just fills the
    // editor; nothing reaches the settings until Save.
    m_reset->setOnPressed(text == defaults ? std::function<void()>()
                                           : [this] { m_editor->setText(AiPolicy::defaultRules()); });
    // With no rules of its own stored, the text is compared with the defaults, so untouched
    // default text is not offered for saving as custom rules.
    const bool changed = m_settings && text != stored.value_or(defaults);
    m_save->setOnPressed(changed ? [this] { save(); } : std::function<void()>());
}

} // namespace vt
