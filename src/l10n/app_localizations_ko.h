/*
 * Gives the application its Korean wording: code holding an AppLocalizations calls the virtual
 * method for a message and gets the finished text back as a QString. Values that vary come in as
 * arguments, counts and ports as qint64, and names, addresses and clock times as QString. Where
 * one situation has several outcomes, such as tunnel on or off, there is a separate method for
 * each, so the caller picks the case. The methods are const and need no particular call order.
 * Because they are marked override, renaming a message or changing its parameter types in the base
 * stops this class from compiling until it matches.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace vt {

// The Korean catalogue, locale "ko". Holds no state besides its locale name: every message is
// built afresh on each call.
class AppLocalizationsKo final : public AppLocalizations
{
public:
    // The locale name is fixed here and handed to the base constructor, so an instance cannot be
    // switched to another language later. QStringLiteral lays the string data out at compile time,
    // so building the catalogue allocates nothing for it. The class is final, so another language
    // has to derive from AppLocalizations itself.
    AppLocalizationsKo()
        : AppLocalizations(QStringLiteral("ko"))
    {
    }

    // Notifications and waiting cards
    QString changedTitle(const QString &hostName) const override;
    QString dnsCardTitle(const QString &aiName) const override;
    // Both arguments are QString, so swapping them compiles without a warning: hostName comes
    // first, gitHost second. When a body fills two placeholders, QString::arg(a, b) replaces both
    // in one pass. Chained arg() calls would scan the inserted first value again, and a name
    // containing "%2" would then be altered by the second call.
    QString hostKeyCardBody(const QString &hostName, const QString &gitHost) const override;
    QString hostKeyCardTitle(const QString &aiName) const override;
    // Minutes are whole numbers, so the caller has to round before calling: 90 seconds can arrive
    // as 1 or 2, never as 1.5.
    QString notifyEndingTitle(const QString &aiName, qint64 minutes) const override;
    QString notifyPersonHostKey(const QString &hostName) const override;
    QString notifyPersonSecret(const QString &hostName) const override;
    QString notifyPersonTitle(const QString &aiName) const override;
    QString portCardBody(const QString &hostName, qint64 port) const override;
    // The parameter is called agentName here and aiName in the neighbouring titles. Parameter
    // names play no part in overriding, so only the type has to agree with the base declaration.
    QString portCardTitle(const QString &agentName) const override;
    QString tunnelCardOffTitle(const QString &aiName) const override;
    // On and off are two methods rather than one with a flag. A caller that holds a bool has to
    // branch between this and tunnelCardOffTitle.
    QString tunnelCardOnTitle(const QString &aiName) const override;
    QString tunnelCardPort(qint64 port) const override;
    QString workNotifyMoreTitle(const QString &aiName) const override;
    QString workNotifyTitle(const QString &aiName) const override;

    // Menu-bar status item
    QString menuBarHeaderOn(qint64 previewsOn) const override;
    // Despite its name, previewsOn is a count and not a switch. A bool passed by mistake would
    // convert silently, so true would be shown as one preview however many are running.
    QString menuBarTooltip(qint64 previewsOn) const override;

    // Shell status: right rail, AI area, sync badge
    QString statusAiCount(qint64 agents) const override;
    // The time arrives as ready text. Time zone, 12 or 24 hour style and the handling of an
    // unknown time are therefore settled by the caller, not in the catalogue.
    QString statusSynced(const QString &time) const override;
    QString statusTunnelTip(qint64 previewsOn) const override;
    QString statusWaiting(qint64 waiting) const override;
    // Two numbers of the same type, so their order matters and the compiler cannot check it:
    // statusWorkModes(2, 15) means 2 work modes and 15 minutes, while statusWorkModes(15, 2)
    // compiles just as well.
    QString statusWorkModes(qint64 workModes, qint64 minutes) const override;
    QString syncConflicts(qint64 conflicts) const override;
    // Needs a time to show. When there is none, syncOffline() is the variant without one; an empty
    // string passed here would leave a gap in a sentence that mentions the time.
    QString syncOfflineSince(const QString &time) const override;
    QString syncPending(qint64 pending) const override;

    // Work requests
    QString workActiveLeft(qint64 minutesLeft) const override;
    QString workApproveFor(qint64 minutes) const override;
    // Steps first, minutes second. Both are qint64, so a swapped call still compiles.
    QString workCardMeta(qint64 steps, qint64 minutes) const override;
    QString workCardTitle(const QString &aiName) const override;
    QString workDialogTitle(const QString &aiName) const override;
    QString workExtendBy(qint64 minutes) const override;
    QString workMinutes(qint64 minutes) const override;
    QString workMoreAsked(qint64 minutes, const QString &reason) const override;
    // Takes the name and then the minutes, whereas workMoreAsked takes the minutes first and then
    // the reason. The types differ, so mixing up the two orders fails to compile instead of
    // producing a wrong sentence.
    QString workMoreTitle(const QString &aiName, qint64 minutes) const override;
    QString workResult(const QString &report) const override;
    // The start and end are finished text while the remaining time is a number, so nothing here
    // can check that they agree. The caller should derive the three from the same reading of the
    // clock: with "14:00" and "14:30", a reading at 14:18 gives minutesLeft 12.
    QString workRunning(const QString &start, const QString &end, qint64 minutesLeft) const override;
    QString workTabLeft(qint64 minutes) const override;

    // AI page and pairing
    QString aiColPairedAt() const override;
    QString aiColSessions() const override;
    QString aiColState() const override;
    QString aiColWork() const override;
    QString aiDisconnected(const QString &aiName) const override;
    QString aiEmptyHint() const override;
    QString aiEmptyTitle() const override;
    QString aiListHint() const override;
    QString aiShowGuide() const override;
    QString aiUnpaired(const QString &aiName) const override;
    QString aiUnpairTitle(const QString &aiName) const override;
    QString guideStartError(const QString &error) const override;
    // Shares its name with the keyName parameter of secretPassphraseTitle, keyExportTitle,
    // keyMadeTitle and keyPublicCopied. Inside those bodies the plain name means the parameter,
    // and this method has to be reached as this->keyName().
    QString keyName() const override;
    QString pairInterpreterWarn(const QString &interpreter) const override;
    // The signature result that carries data, which is why it takes an argument. The results
    // without a team, pairSigNone, pairSigInvalid and pairSigAdhoc, are fixed texts further down
    // with the pairing dialog; a change of wording should cover the four together.
    QString pairSigTeam(const QString &team) const override;

    // Terminal workspace
    QString closeBody(qint64 previewsOn, qint64 openSessions) const override;
    // Position first, total second: the third of twelve matches is findCount(3, 12). The number is
    // passed as it should be shown, so a caller that keeps a zero-based index has to add one.
    QString findCount(qint64 position, qint64 total) const override;
    QString giveBackTo(const QString &aiName) const override;
    QString hostsNoMatch() const override;
    QString movedBody(const QString &hostName, const QString &address) const override;
    QString pasteMore(qint64 lines) const override;
    // The line count is passed as a number and not worked out from pasted text, so the caller
    // decides whether a trailing newline counts as another line. "a\nb\n" may be 2 or 3, and the
    // same rule should feed pasteMore so that the two figures agree.
    QString pasteTitle(const QString &paneTitle, qint64 lines) const override;
    QString pickerHint() const override;
    QString pickerKeys() const override;
    QString pickerRecent() const override;
    QString quitBody(qint64 openSessions) const override;
    // Large values are usual for a number of lines. With QString::arg, "%1" writes 10000 as plain
    // digits, while "%L1" groups them by the default QLocale, which is set separately from the
    // locale name held by this catalogue.
    QString scrollbackLines(qint64 lines) const override;
    QString secretPassphraseTitle(const QString &keyName) const override;
    QString secretPasswordTitle(const QString &hostName) const override;
    QString sessionClosedTitle(const QString &paneTitle) const override;
    // Signed and 64 bits wide, so a negative code or a full 32-bit unsigned one arrives unchanged.
    // logsExit takes its code in the same form.
    QString sessionEnded(qint64 exitCode) const override;
    QString shellStartFailed(const QString &error) const override;
    QString sshConnecting(const QString &hostName) const override;
    QString sshLogConnecting(const QString &address) const override;
    QString sshLogHostKey(const QString &fingerprint) const override;
    QString sshPortClosed(qint64 port) const override;
    QString takeoverBanner(const QString &aiName) const override;
    QString trustTitle(const QString &hostName) const override;

    // Hosts, keys, known hosts and secret sets
    QString addKey() const override;
    // Expects the remainder and not the total: when 5 of 12 entries are listed by name, the caller
    // passes 7. It also has to leave the text out when nothing remains, unless a line about 0 more
    // is wanted.
    QString batchAndMore(qint64 more) const override;
    QString deployTokenAdd() const override;
    QString deployTokenHint() const override;
    QString groupDeleteBody(qint64 hosts) const override;
    QString hostBatchApply(qint64 selected) const override;
    QString hostBatchTitle(qint64 selected) const override;
    QString hostDeleteTitle(const QString &name) const override;
    QString hostEditTitle(const QString &hostName) const override;
    QString hostSelected(qint64 selected) const override;
    QString keyDeleteUsed(qint64 hosts) const override;
    QString keyExportTitle(const QString &keyName) const override;
    QString keyMadeTitle(const QString &keyName) const override;
    QString keyPublicCopied(const QString &keyName) const override;
    QString keysEmptyHint() const override;
    QString keysEmptyTitle() const override;
    QString keysHint() const override;
    QString keyUsedBy() const override;
    QString knownDeleteTitle(const QString &server) const override;
    QString knownEmptyHint() const override;
    QString knownEmptyTitle() const override;
    QString knownFingerprint() const override;
    QString knownHint() const override;
    QString knownHosts() const override;
    QString knownSaved() const override;
    QString knownServer() const override;
    QString secretsDeleteKeyTitle(const QString &secretKey) const override;
    // Filled first, total second, as in findCount: 3 of 8 is secretsFilled(3, 8). Both are qint64,
    // so the reverse order compiles too.
    QString secretsFilled(qint64 filled, qint64 total) const override;
    QString secretsKeyExists(const QString &secretKey) const override;
    // Receives the dimensions of a value and not the value itself, so the text it returns cannot
    // reveal the contents. secretsValueBody and secretsValueTitle likewise receive just the key.
    QString secretsMultiline(qint64 lines, qint64 characters) const override;
    QString secretsValueBody(const QString &secretKey) const override;
    QString secretsValueTitle(const QString &secretKey) const override;

    // Work logs and session output
    QString logsDetailTitle(const QString &aiName, const QString &hostName) const override;
    QString logsExit(qint64 exitCode) const override;
    QString logsHost(const QString &host) const override;
    QString logsOpenHost(const QString &hostName) const override;
    // Both ends of the range come from the caller, including whether lines count from 0 or 1 and
    // whether lastLine is itself on the page. For pages of 200 lines counted from 1, the second
    // page is logsPageRange(201, 400).
    QString logsPageRange(qint64 firstLine, qint64 lastLine) const override;
    QString logsPending(qint64 records) const override;
    QString logsWho(const QString &actor) const override;
    QString logsWork(const QString &workTitle) const override;
    QString logsWorkCommands(qint64 commands) const override;
    QString outputMissing(qint64 chunks) const override;
    QString outputTitle(const QString &hostName) const override;

    // Sign-in failures, sync, vault, account and devices
    QString authFailed(const QString &errorCode) const override;
    // Cancelled, offline and timed out have fixed texts of their own, while authFailed takes an
    // error code to show. A caller should test for these three first, so that a known cause does
    // not end up as a bare code.
    QString authCancelled() const override;
    QString authOffline() const override;
    QString authTimedOut() const override;
    // The kind is inserted as display text, the sort of text that itemKindSettings() and its
    // siblings return. An internal identifier passed here would appear to the user as it stands.
    QString conflictBody(const QString &itemKind) const override;
    QString devicesRevokeTitle(const QString &deviceName) const override;
    QString historyRev(qint64 revision) const override;
    QString keyBadChars(const QString &letters) const override;
    // Here letters is a number, the length, whereas in keyBadChars the parameter of the same name
    // is a string of characters. The types keep the two calls from being confused.
    QString keyWrongLength(qint64 letters) const override;
    QString logoutBody(qint64 openSessions) const override;
    // Sizes come as text with their unit already chosen, so the caller should format both in the
    // same way to keep them comparable. The used size goes first and the limit second.
    QString outputUsage(const QString &usedSize, const QString &limitSize) const override;
    // Three strings in a row, in the order account, creation time, recovery key. The compiler
    // cannot detect a mix-up, and the result would be a recovery file with its entries under the
    // wrong headings.
    QString recoveryFileText(const QString &account, const QString &created, const QString &recoveryKey) const override;
    QString retentionShortenBody(const QString &period) const override;
    QString vaultOpenBody(const QString &account) const override;

    // Cloud page: AWS accounts and EC2
    QString awsFailed(const QString &reason) const override;
    QString awsInstancesIn(qint64 instances) const override;
    QString awsRemoveTitle(const QString &accountName) const override;
    QString cfCheckedAt(const QString &time) const override;
    QString ec2BatchApply(qint64 selected) const override;
    QString ec2BatchTitle(qint64 selected) const override;
    QString ec2InfoKeyFor(const QString &keyPairName) const override;
    QString ec2InfoTitle(const QString &instanceName) const override;
    QString ec2MyIpFailed(const QString &reason) const override;
    // The remaining time is text here, unlike the work messages, which take a number of minutes.
    // The caller therefore chooses the unit and the wording, and that wording has to be Korean
    // already to fit the sentence.
    QString ec2MyIpOpen(const QString &timeLeft) const override;
    QString ec2PickGroupHelp(const QString &instanceName) const override;
    // Condenses several failures into one line: the number of places that failed and the reason of
    // the first. With 3 failures the caller passes 3 and one reason; the other two reasons have no
    // way into this text.
    QString ec2ReadFailed(qint64 failedPlaces, const QString &firstReason) const override;
    QString ec2Refreshed(const QString &time) const override;
    QString ec2Selected(qint64 selected) const override;

    // Cloudflare zones, dashboard, tunnel and previews
    QString cacheAllHelp(const QString &zoneName) const override;
    QString cacheConfirmAll(const QString &zoneName) const override;
    QString cacheConfirmHosts(qint64 hosts) const override;
    // Counted in seconds, while the work messages count in minutes. Both are plain qint64, so a
    // value in the wrong unit compiles and is off by a factor of 60.
    QString cacheWait(qint64 seconds) const override;
    QString cfCloudflaredBundled(const QString &version) const override;
    QString cfGoStep(qint64 stepNumber, const QString &stepTitle) const override;
    QString cfOther(const QString &status) const override;
    QString cfPermsCount(qint64 granted) const override;
    QString cfRemoveTitle(const QString &accountName) const override;
    QString cfzConnect() const override;
    QString cfzFailed(const QString &reason) const override;
    QString cfzNoAccountHint() const override;
    QString cfzNoAccountTitle() const override;
    QString cfZonesCount(qint64 zones) const override;
    QString cfzPickZone() const override;
    QString cfzTabCache() const override;
    QString cfzTabDns() const override;
    QString cfzTabSecurity() const override;
    QString dashFailed(const QString &reason) const override;
    // The count is a QString here, unlike the qint64 counts elsewhere, so the caller can pass a
    // shortened or grouped figure. A number has to be formatted before the call.
    QString dashMax(const QString &count) const override;
    QString dashRefreshed(const QString &time) const override;
    QString dnsDeleteTitle(const QString &recordName, const QString &recordType) const override;
    QString dnsInvalid(const QString &contentLabel) const override;
    QString dnsNameHelp(const QString &zoneName) const override;
    QString dnsTtlDays(qint64 days) const override;
    // The caller picks the unit and divides beforehand, since neither this method nor dnsTtlDays
    // takes seconds: 7200 seconds becomes dnsTtlHours(2) and 172800 becomes dnsTtlDays(2). Integer
    // division drops any remainder, so a value that is not a whole number of hours needs another
    // form.
    QString dnsTtlHours(qint64 hours) const override;
    QString previewDeleteBody(const QString &previewName) const override;
    QString previewProblemTakenByMac(const QString &name) const override;
    QString previewPublicBody(const QString &publicName) const override;
    QString previewStatePortSilentHelp(qint64 port) const override;
    QString secAllowConfirmTitle(const QString &ruleValue) const override;
    QString secAttackHelp(const QString &previousLevel) const override;
    QString secAttackOnTitle(const QString &zoneName) const override;
    QString secDeleteRuleTitle(const QString &ruleValue) const override;
    QString tunnelConnected(const QString &tunnelName, qint64 connections) const override;
    QString tunnelIdle(const QString &tunnelName) const override;

    // Texts of the shared controls
    QString cancel() const override;
    QString helpTitle() const override;
    QString stopNow() const override;
    QString stoppedAllowAgain() const override;
    // The grades also have texts among the shown values: valueGradeDev, valueGradeStaging and
    // valueGradeProd. They are separate methods, so a new wording for a grade has to be considered
    // in both places to keep the terms consistent.
    QString gradeProduction() const override;
    QString gradeStaging() const override;
    QString gradeDevelopment() const override;
    QString selectionClear() const override;
    QString selectionBatchEdit() const override;
    QString stepperLess() const override;
    QString stepperMore() const override;

    // The app frame
    QString appTitle() const override;
    QString menuDashboard() const override;
    QString menuTerminal() const override;
    QString menuHosts() const override;
    QString menuCloud() const override;
    QString menuAi() const override;
    QString menuLogs() const override;
    QString menuSettings() const override;
    QString topBarToggleSide() const override;
    QString authBrandTitle() const override;
    QString authBrandServers() const override;
    QString authBrandAgents() const override;
    QString authBrandSealed() const override;
    QString routeLoginTitle() const override;
    QString routeVaultTitle() const override;
    QString routeUnknownTitle() const override;
    QString routePendingHint() const override;

    // Fixed texts of the sign-in page. Failures that end a sign-in attempt are kept apart, in the
    // auth methods above, because one of them carries an error code.
    QString loginTitle() const override;
    QString loginSubtitle() const override;
    QString loginSessionEnded() const override;
    QString loginWithBrowser() const override;
    QString loginWaiting() const override;
    QString loginFootnote() const override;
    QString loginKeyringNeeded() const override;
    // Synchronised items: kind names, field labels and shown values
    QString itemKindSettings() const override;
    QString itemKindCloudflare() const override;
    QString itemKindAws() const override;
    QString itemKindSecretSet() const override;
    // The field methods name a property and the value methods further down word its content, so a
    // row showing one setting combines two calls, for example fieldCursor() with valueCursorBar().
    // A new choice for such a setting needs its own value method, in the base class as well.
    QString fieldTerminalPrefix() const override;
    QString fieldThemeMode() const override;
    QString fieldFontFamily() const override;
    QString fieldFontSize() const override;
    QString fieldLineHeight() const override;
    QString fieldTermTheme() const override;
    QString fieldScrollback() const override;
    QString fieldCursor() const override;
    QString fieldCursorBlink() const override;
    QString fieldOptionAsMeta() const override;
    QString fieldBell() const override;
    QString fieldConfirmPaste() const override;
    QString fieldAiUsername() const override;
    QString fieldAiPassword() const override;
    QString fieldAiKey() const override;
    QString fieldAiAuth() const override;
    QString fieldParentGroup() const override;
    QString fieldKind() const override;
    QString fieldName() const override;
    QString fieldAddress() const override;
    QString fieldPort() const override;
    QString fieldUsername() const override;
    QString fieldAuth() const override;
    QString fieldKey() const override;
    QString fieldPassword() const override;
    QString fieldGrade() const override;
    QString fieldGroup() const override;
    QString fieldTags() const override;
    QString fieldMemo() const override;
    QString fieldPublicKey() const override;
    QString fieldPrivateKey() const override;
    QString fieldPassphrase() const override;
    QString fieldFingerprint() const override;
    QString fieldTrustedAt() const override;
    QString fieldHost() const override;
    // Shared by any field that is simply on or off, so the wording has to read well beside
    // different labels, such as fieldCursorBlink() and fieldConfirmPaste().
    QString valueOn() const override;
    QString valueOff() const override;
    QString valueEmpty() const override;
    QString valueNoName() const override;
    QString valueGradeDev() const override;
    QString valueGradeStaging() const override;
    QString valueGradeProd() const override;
    QString valueAuthPassword() const override;
    QString valueAuthKey() const override;
    QString valueThemeDark() const override;
    QString valueThemeLight() const override;
    QString valueThemeSystem() const override;
    QString valueTermNight() const override;
    QString valueTermDay() const override;
    QString valueCursorBlock() const override;
    QString valueCursorUnderline() const override;
    QString valueCursorBar() const override;
    QString valueBellFlash() const override;
    QString valueBellSound() const override;

    // Sync conflict dialog
    QString conflictTitle() const override;
    // The history list has a similar set of its own: historyThisMac, historyDeleted and
    // historyUnreadable. Changing a term here does not by itself change it there.
    QString conflictThisMac() const override;
    QString conflictServer() const override;
    QString conflictNext() const override;
    QString conflictKeepServer() const override;
    QString conflictKeepLocal() const override;
    QString conflictOffline() const override;
    QString conflictDeleted() const override;
    QString conflictUnreadable() const override;
    QString conflictChanged() const override;

    // Texts of the change history. The revision label is the exception: historyRev takes the
    // revision number and is declared with the sync messages above.
    QString historyTitle() const override;
    QString historyEmpty() const override;
    QString historyThisMac() const override;
    QString historyOtherDevice() const override;
    QString historyLostConflict() const override;
    QString historyDeleted() const override;
    QString historyUnreadable() const override;
    QString historyRestore() const override;
    QString historyRestored() const override;
    QString historySecret() const override;
    QString dialogClose() const override;
    // The vault page
    QString vaultChecking() const override;
    QString vaultOtherAccount() const override;
    QString vaultStepKeep() const override;
    QString vaultStepConfirm() const override;
    QString vaultCreateTitle() const override;
    QString vaultCreateBody() const override;
    QString vaultCreateWarn() const override;
    QString vaultKept() const override;
    QString vaultKeptHint() const override;
    QString vaultConfirmBody() const override;
    QString vaultLastGroupHint() const override;
    QString vaultLastGroupWrong() const override;
    QString vaultBack() const override;
    QString vaultCreate() const override;
    QString vaultOpenTitle() const override;
    QString vaultKeyHint() const override;
    QString vaultLoadFile() const override;
    QString vaultOpen() const override;
    QString vaultLostKey() const override;
    QString vaultNotThisKey() const override;
    QString vaultNoKeyInFile() const override;
    QString vaultKeyFileType() const override;
    QString vaultResetTitle() const override;
    QString vaultResetWarn() const override;
    QString vaultResetOtherMac() const override;
    QString vaultResetOthers() const override;
    QString vaultResetBack() const override;
    QString vaultResetStart() const override;
    QString vaultResetConfirmBody() const override;
    QString vaultResetConfirm() const override;
    QString vaultUnreachable() const override;
    QString vaultRetry() const override;
    QString recoveryKeySave() const override;
    QString recoveryKeyPrint() const override;
    QString recoveryKeyCopy() const override;
    QString recoveryKeySaved() const override;
    QString recoveryKeyPrinted() const override;
    QString recoveryKeyCopied() const override;
    // Returns a file name rather than a sentence, so its wording must also be valid as one; a "/"
    // in it would be read as a path separator.
    QString recoveryKeyFileName() const override;

    QString menuBarOpenWindow() const override;
    QString updateNewerTitle() const override;
    // The newer version goes first and the installed one second: updateNewerBody("2.1", "2.0")
    // offers 2.1 to someone running 2.0. Reversed arguments compile and would offer the older
    // version as the update.
    QString updateNewerBody(const QString &version, const QString &current) const override;
    QString updateNewerNote() const override;
    QString updateCurrentLabel() const override;
    QString updateNewLabel() const override;
    QString updateOpenPage() const override;
    QString updateLater() const override;
    QString updateOpenFailed(const QString &reason) const override;
    QString updateUpToDateTitle() const override;
    QString updateUpToDateBody(const QString &current) const override;
    QString updateFailedTitle() const override;
    // Takes no reason, so the cause of a failed check cannot appear in this text.
    // updateOpenFailed, for a page that could not be opened, does take one.
    QString updateFailedBody() const override;

    // Top bar, right rail and AI panel
    QString syncSignedOut() const override;
    // The argument-free sync states are alternatives for one place on screen. States with a figure
    // or a time, syncPending, syncConflicts, syncOfflineSince and statusSynced, are declared with
    // the shell status above.
    QString syncOffline() const override;
    QString syncConnecting() const override;
    QString syncBusy() const override;
    QString syncConnected() const override;
    QString topBarOpenHost() const override;
    QString railAiPanel() const override;
    QString aiPanelTag() const override;
    QString aiPanelClose() const override;
    QString aiPanelWaiting() const override;
    QString aiPanelNothingWaiting() const override;
    QString aiPanelConnected() const override;
    QString aiPanelGuide() const override;
    QString aiPanelNoAgent() const override;
    QString aiPanelStopped() const override;
    QString notifyOffBody() const override;
    QString notifyOffOpenSettings() const override;

    // Settings: frame, general, vault, account and devices
    QString settingsTitle() const override;
    QString settingsSubtitle() const override;
    QString settingsGeneral() const override;
    QString settingsTerminal() const override;
    QString settingsShortcuts() const override;
    QString settingsAccount() const override;
    QString settingsVault() const override;
    QString settingsThemeLabel() const override;
    QString settingsLanguageLabel() const override;
    // Each text is a copy taken at the moment of the call. A control already showing one keeps it
    // when another catalogue is chosen, until the code that filled it asks again.
    QString settingsLanguageKorean() const override;
    QString settingsLanguageHint() const override;
    QString settingsNotifyLabel() const override;
    QString settingsNotifyWork() const override;
    QString settingsNotifyPerson() const override;
    QString settingsNotifyEnding() const override;
    QString settingsNotifyHint() const override;
    QString settingsStartLabel() const override;
    QString settingsStartAuto() const override;
    QString settingsStartDashboard() const override;
    QString settingsStartTerminal() const override;
    QString settingsStartHint() const override;
    QString settingsCloseLabel() const override;
    QString settingsCloseAsk() const override;
    QString settingsCloseKeep() const override;
    QString settingsCloseQuit() const override;
    QString settingsCloseHint() const override;
    QString settingsVersionLabel() const override;
    QString settingsCheckUpdate() const override;
    QString settingsUpdateHint() const override;
    QString vaultSettingsWarn() const override;
    QString vaultSettingsKeyLabel() const override;
    QString vaultSettingsChangeKey() const override;
    QString vaultSettingsChangeHint() const override;
    QString vaultSettingsUnreachable() const override;
    QString vaultSettingsRetentionLabel() const override;
    // Each retention period on offer has its own method, so adding one means a new virtual in the
    // base and in every catalogue. retentionShortenBody instead takes the period as text and needs
    // no change for a new length.
    QString retention30() const override;
    QString retention90() const override;
    QString retention180() const override;
    QString retention365() const override;
    QString vaultSettingsUsageLabel() const override;
    QString retentionShortenTitle() const override;
    QString retentionShorten() const override;
    QString vaultSettingsKeyChanged() const override;
    QString changeKeyTitle() const override;
    QString changeKeyStepNew() const override;
    QString changeKeyBody() const override;
    QString changeKeyWarn() const override;
    QString changeKeyConfirmBody() const override;
    QString changeKeyPlaceholder() const override;
    QString changeKeyWrong() const override;
    QString changeKeyBrowserHint() const override;
    QString changeKeyChange() const override;
    QString accountPanelTitle() const override;
    QString accountPanelSubtitle() const override;
    QString accountEmail() const override;
    QString accountDisplayName() const override;
    QString accountManage() const override;
    QString accountLogout() const override;
    QString accountSyncTitle() const override;
    QString accountSyncChoose() const override;
    QString logoutTitle() const override;
    // The case of no open sessions has its own text, so a caller checks the count first: 0 leads
    // here, and 3 leads to logoutBody(3). Calling logoutBody(0) would compile and produce a
    // sentence about zero sessions.
    QString logoutBodyNoSessions() const override;
    QString devicesTitle() const override;
    QString devicesColName() const override;
    QString devicesColKind() const override;
    QString devicesColLastSeen() const override;
    QString devicesColVault() const override;
    QString devicesNoName() const override;
    QString devicesThisDevice() const override;
    QString devicesNotOpened() const override;
    QString devicesRevokeBody() const override;
    QString devicesRevoke() const override;
    QString devicesListFailed() const override;
    QString devicesReload() const override;

    // Pairing dialog
    QString pairTitle() const override;
    QString pairNameLabel() const override;
    QString pairExeLabel() const override;
    QString pairSigLabel() const override;
    QString pairUnknown() const override;
    QString pairSigNone() const override;
    QString pairSigInvalid() const override;
    // On macOS an ad-hoc signature names no signing team, so there is nothing to pass to
    // pairSigTeam and this case needs a text of its own.
    QString pairSigAdhoc() const override;
    QString pairBadSignature() const override;
    QString pairAllowBody() const override;
    QString pairDeny() const override;
    QString pairAllow() const override;
    // A separate label from pairAllow because the dialog tells a single permission from a general
    // one. The two Korean wordings must stay clearly different, or the user cannot tell which of
    // them is being granted.
    QString pairAllowOnce() const override;
};

} // namespace vt
