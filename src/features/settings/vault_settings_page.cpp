/*
 * Lets the user change the recovery key and the log retention of the vault, and shows how much of
 * the output storage is in use. The state comes from the VaultSession's record: refresh redraws
 * the page from it and runs after each session notice and each finished operation. refreshRecord
 * and setRetention start asynchronous work whose callbacks store the outcome in m_failure and
 * m_busy and then call refresh. Without a record the page offers a retry in place of the retention
 * and usage parts.
 */
#include "features/settings/vault_settings_page.h"

#include "app/core/services.h"
#include "app/logs/output_recorder.h"
#include "app/vault/vault_session.h"
#include "domain/async/detached.h"
#include "features/auth/failure_text.h"
#include "features/settings/change_recovery_key_dialog.h"
#include "features/settings/settings_layout.h"
#include "features/shell/shell_icons.h"
#include "features/vault/vault_screens.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_segmented.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

namespace {

// Any count other than 30, 90 or 180 gets the 365-day name, so a new choice in the retention
// control needs a case here as well, or the confirmation would name the wrong period.
QString retentionName(std::int64_t days, const AppLocalizations &l10n)
{
    switch (days) {
    case 30:
        return l10n.retention30();
    case 90:
        return l10n.retention90();
    case 180:
        return l10n.retention180();
    default:
        break;
    }
    return l10n.retention365();
}

} // namespace

// Divides by 1024 until the value is below 1024 or the unit is TB, the last in the table; the
// limit of 4 keeps the index inside it. 1536 becomes 1.5 and gives "1.5KB", 2048 gives "2KB".
QString formatBytes(std::int64_t bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // One decimal is shown only for a broken value below 100 in a unit above bytes: 1.5 keeps it,
    // while 150.4 becomes 150.
    const bool whole = unit == 0 || value >= 100 || value == std::floor(value);
    // std::round rounds halves away from zero.
    const QString number = whole ? QString::number(std::int64_t(std::round(value))) : QString::number(value, 'f', 1);
    return number + QLatin1String(units[unit]);
}

// --- UsageBar ---

UsageBar::UsageBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("outputUsageBar"));
    setFixedSize(200, 8);
}

void UsageBar::setFraction(qreal fraction)
{
    // Usage above the limit shows as a full bar instead of being painted past the end.
    m_fraction = std::clamp<qreal>(fraction, 0, 1);
    update();
}

void UsageBar::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(sem.fill);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    if (m_fraction > 0) {
        p.setBrush(sem.accent);
        // At least 8 pixels wide, twice the corner radius, so that a small share keeps its round
        // ends: 1% of 200 would be 2 pixels and is drawn as 8, while 25% is drawn as 50. Zero
        // draws no fill at all.
        p.drawRoundedRect(QRectF(0, 0, std::max<qreal>(8, width() * m_fraction), height()), 4, 4);
    }
}

// --- VaultSettingsPage ---

VaultSettingsPage::VaultSettingsPage(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_vault(context.services.get<VaultSession>())
    , m_recorder(context.services.find<OutputRecorder>() != nullptr)
{
    setObjectName(QStringLiteral("vaultSettings"));
    const AppLocalizations &l10n = context.l10n;
    auto *content = new QWidget;
    auto *column = tightColumn(content);

    column->addWidget(
        new TermNote(l10n.vaultSettingsWarn(), TermNoteKind::warn, shellIcon(ShellIcon::warning), content));
    m_done = new TermNote(QString(), TermNoteKind::info, shellIcon(ShellIcon::check), content);
    m_done->setObjectName(QStringLiteral("vaultSettingsDone"));
    column->addSpacing(12);
    column->addWidget(m_done);
    m_failureSlot = new NoteSlot(content);
    m_failureSlot->setObjectName(QStringLiteral("vaultSettingsFailure"));
    column->addWidget(m_failureSlot);

    column->addSpacing(22);
    column->addWidget(new TermLabel(l10n.vaultSettingsKeyLabel(), content));
    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(12);
    // Created without a handler; refresh supplies one as soon as there is a record.
    m_changeKey = new TermButton(l10n.vaultSettingsChangeKey(), {}, content);
    m_changeKey->setObjectName(QStringLiteral("vaultSettingsChangeKey"));
    keyRow->addWidget(m_changeKey);
    auto *keyHint = new StyledText(l10n.vaultSettingsChangeHint(), content);
    keyHint->size(13).role(&Sem::muted).wrap();
    keyRow->addWidget(keyHint, 1);
    column->addLayout(keyRow);

    m_noRecord = new QWidget(content);
    auto *noRecord = new QVBoxLayout(m_noRecord);
    noRecord->setContentsMargins(0, 22, 0, 0);
    noRecord->setSpacing(12);
    noRecord->addWidget(
        new TermNote(l10n.vaultSettingsUnreachable(), TermNoteKind::warn, shellIcon(ShellIcon::warning), m_noRecord));
    m_retry = new TermButton(l10n.vaultRetry(), {.onPressed = [this] { refreshRecord(); }}, m_noRecord);
    m_retry->setObjectName(QStringLiteral("vaultSettingsRetry"));
    noRecord->addWidget(m_retry, 0, Qt::AlignLeft);
    column->addWidget(m_noRecord);

    m_recordPart = new QWidget(content);
    auto *record = new QVBoxLayout(m_recordPart);
    record->setContentsMargins(0, 22, 0, 0);
    record->setSpacing(0);
    record->addWidget(new TermLabel(l10n.vaultSettingsRetentionLabel(), m_recordPart));
    // The initial 0 matches none of the choices, so no retention is claimed before refresh sets
    // the one in the record.
    m_retention = new TermSegmented<std::int64_t>(
        0, {{30, l10n.retention30()}, {90, l10n.retention90()}, {180, l10n.retention180()}, {365, l10n.retention365()}},
        [this](const std::int64_t &days) { chooseRetention(days); }, false, m_recordPart);
    m_retention->setObjectName(QStringLiteral("vaultSettingsRetention"));
    record->addWidget(m_retention, 0, Qt::AlignLeft);
    m_usage = new QWidget(m_recordPart);
    auto *usage = new QVBoxLayout(m_usage);
    usage->setContentsMargins(0, 22, 0, 0);
    usage->setSpacing(0);
    usage->addWidget(new TermLabel(l10n.vaultSettingsUsageLabel(), m_usage));
    auto *usageRow = new QHBoxLayout;
    usageRow->setSpacing(12);
    m_bar = new UsageBar(m_usage);
    usageRow->addWidget(m_bar);
    m_usageText = new StyledText(QString(), m_usage);
    m_usageText->setObjectName(QStringLiteral("outputUsageText"));
    m_usageText->size(13).role(&Sem::textSub).wrap();
    usageRow->addWidget(m_usageText, 1);
    usage->addLayout(usageRow);
    record->addWidget(m_usage);
    column->addWidget(m_recordPart);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(settingsColumn(content, maxWidth, this));

    context.services.watch<VaultSession>(this, [this] { refresh(); });
    // Shows what the session already holds, without waiting; refreshRecord then asks for the
    // current record and updates the page when the answer arrives.
    refresh();
    refreshRecord();
}

// Used at opening and by the retry button. Success also clears a failure left by an earlier
// retention change, as both share m_failure.
void VaultSettingsPage::refreshRecord()
{
    runFor(
        this, m_vault.refresh(),
        [this] {
            m_failure = nullptr;
            refresh();
        },
        [this](std::exception_ptr failure) {
            m_failure = failure;
            refresh();
        });
}

// Keeping or lengthening the period is applied at once, shortening it needs a confirmation first.
// With 90 days in the record, 180 goes straight to setRetention, while 30 opens the question.
// Without a record there is nothing to compare with, so the choice is ignored.
void VaultSettingsPage::chooseRetention(std::int64_t days)
{
    const std::optional<VaultRecord> &record = m_vault.record();
    if (m_busy || !record)
        return;
    if (days >= record->logRetentionDays) {
        setRetention(days);
        return;
    }
    const AppLocalizations &l10n = m_context.l10n;
    Confirmation question{l10n.retentionShortenTitle(), l10n.retentionShortenBody(retentionName(days, l10n)),
                          l10n.retentionShorten(), TermButtonKind::danger};
    // m_busy is not set while the question is open, so setRetention checks it again when the
    // answer comes.
    runFor(
        this, confirm(this, std::move(question)),
        [this, days](bool yes) {
            if (yes)
                setRetention(days);
        },
        lcShell(), QStringLiteral("보관 기간 확인 실패: "));
}

// Allows one change at a time. Both callbacks must clear m_busy, or every later choice would be
// dropped. The done text goes away at the start, so an earlier success does not stand beside the
// result of this change.
void VaultSettingsPage::setRetention(std::int64_t days)
{
    if (m_busy)
        return;
    m_busy = true;
    m_doneText.clear();
    refresh();
    runFor(
        this, m_vault.setRetention(days),
        [this] {
            m_busy = false;
            m_failure = nullptr;
            refresh();
        },
        [this](std::exception_ptr failure) {
            m_busy = false;
            m_failure = failure;
            refresh();
        });
}

// Safe to call at any time after construction, as it only reads state and sets widgets. The notes
// and the key button are updated before the check for a record, so a failure shows even when there
// is none.
void VaultSettingsPage::refresh()
{
    const AppLocalizations &l10n = m_context.l10n;
    m_done->setText(m_doneText);
    m_done->setVisible(!m_doneText.isEmpty());
    m_failureSlot->setText(m_failure ? failureText(l10n, m_failure) : QString());
    const std::optional<VaultRecord> &record = m_vault.record();
    // The handler exists only while there is a record, and is taken away again if the record goes.
    // A dialog closed without a change leaves the page as it was; after a change the done text
    // stays until the next retention change clears it.
    m_changeKey->setOnPressed(record ? std::function<void()>([this] {
        runFor(
            this, showChangeRecoveryKeyDialog(this, m_context.services),
            [this](bool changed) {
                if (!changed)
                    return;
                m_doneText = m_context.l10n.vaultSettingsKeyChanged();
                refresh();
            },
            lcShell(), QStringLiteral("복구 키 바꾸기 실패: "));
    })
                                     : nullptr);
    m_noRecord->setVisible(!record);
    m_recordPart->setVisible(bool(record));
    // Everything below reads the record, so it has to come after this check.
    if (!record)
        return;
    m_retention->setValue(record->logRetentionDays);
    m_usage->setVisible(m_recorder && record->outputUsageKnown);
    // A limit of 0 gives an empty bar and avoids dividing by zero. 5 GB used of 20 GB gives 0.25.
    m_bar->setFraction(record->outputLimit > 0 ? qreal(record->outputTotalSize) / qreal(record->outputLimit) : 0);
    m_usageText->setText(l10n.outputUsage(formatBytes(record->outputTotalSize), formatBytes(record->outputLimit)));
}

} // namespace vt
