/*
 * Makes the app's wording available as virtual calls, so a screen asks an object for a text
 * instead of holding it. A catalogue is created for a locale, `install` hangs its address on a
 * widget, and `of` or `tryOf` finds it again from a widget below. The message methods are const,
 * pure virtual and grouped roughly by screen. A new message therefore also has to be written in
 * the implementation before a catalogue can be created again. A locale without a catalogue is
 * reported by `UnsupportedLocaleError`.
 */
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// A declaration is enough, since the lookup functions take `QObject` by pointer. The property
// calls that need the full class are in the source file.
class QObject;

namespace vt {

// The message catalogue: every fixed text the app shows on its screens, in its dialogs, in its
// notifications and on its menu-bar item. A plain message is a method without parameters; a
// message with parameters joins its fixed pieces and its parameters in order, adding, trimming
// and escaping nothing. Integers are written in plain digits without grouping unless a message
// says otherwise. Callers format dates, times and sizes and pass them as text.
//
// Korean is the only language, so `AppLocalizationsKo` is the only implementation. Screens read
// the catalogue installed above them (`of`); services outside the view tree share the instance
// that start-up takes. Immutable; any thread.
class AppLocalizations
{
public:
    // Takes the name by value and moves it in. The name is not compared with `supportedLanguages`
    // here, so whoever constructs a catalogue answers for a name that fits its texts.
    explicit AppLocalizations(QString localeName)
        : m_localeName(std::move(localeName))
    {
    }
    // Catalogues are owned as `std::unique_ptr<AppLocalizations>`, so they are destroyed through
    // this base class. Without a virtual destructor, deleting an implementation that way would be
    // undefined behaviour.
    virtual ~AppLocalizations() = default;
    // `install` passes the catalogue on by address, so its identity matters: a copy would be an
    // object that no widget knows about. Deleting the copy operations also keeps the compiler from
    // supplying moves.
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // The reference is good for as long as the catalogue lives. The name is set in the constructor
    // and has no setter.
    const QString &localeName() const { return m_localeName; }

    // The catalogue installed on `widget` or its nearest ancestor. The root view always installs
    // one, so a missing catalogue is a program error: throws std::logic_error.
    static const AppLocalizations &of(const QObject *widget);
    // The same, or null where none is installed yet (a control built before it joins the view).
    static const AppLocalizations *tryOf(const QObject *widget);
    // Installs `catalogue` (not owned; it must outlive the widget) for `widget` and everything
    // below it.
    static void install(QObject *widget, const AppLocalizations *catalogue);

    // The languages with a catalogue: ["ko"].
    static const QStringList &supportedLanguages();

    // Notifications and waiting cards
    virtual QString changedTitle(const QString &hostName) const = 0;
    // The agent's name goes into the text as it comes. An empty name is not caught: the fixed
    // pieces would be joined around nothing, so the caller settles on a name to show beforehand.
    virtual QString dnsCardTitle(const QString &aiName) const = 0;
    // The server comes first and the git host second. Both are plain strings, so swapped arguments
    // compile and show up as nothing but a wrong sentence on the card.
    virtual QString hostKeyCardBody(const QString &hostName, const QString &gitHost) const = 0;
    virtual QString hostKeyCardTitle(const QString &aiName) const = 0;
    // Whole minutes. The caller decides how a part of a minute is rounded, because the message has
    // no way to show seconds.
    virtual QString notifyEndingTitle(const QString &aiName, qint64 minutes) const = 0;
    virtual QString notifyPersonHostKey(const QString &hostName) const = 0;
    virtual QString notifyPersonSecret(const QString &hostName) const = 0;
    virtual QString notifyPersonTitle(const QString &aiName) const = 0;
    // Ports are a reason for writing integers without grouping: 8080 has to read 8080, not 8,080.
    // The number is not checked against the valid port range.
    virtual QString portCardBody(const QString &hostName, qint64 port) const = 0;
    virtual QString portCardTitle(const QString &agentName) const = 0;
    virtual QString tunnelCardOffTitle(const QString &aiName) const = 0;
    virtual QString tunnelCardOnTitle(const QString &aiName) const = 0;
    virtual QString tunnelCardPort(qint64 port) const = 0;
    virtual QString workNotifyMoreTitle(const QString &aiName) const = 0;
    virtual QString workNotifyTitle(const QString &aiName) const = 0;

    // Menu-bar status item
    virtual QString menuBarHeaderOn(qint64 previewsOn) const = 0;
    // Korean nouns do not change with a number, so a count needs no singular and plural variants,
    // here or in the other messages that take one.
    virtual QString menuBarTooltip(qint64 previewsOn) const = 0;

    // Shell status: right rail, AI area, sync badge
    virtual QString statusAiCount(qint64 agents) const = 0;
    // The time is finished text, formatted the way the caller wants it, as `workClock` does for
    // the work dialog. The result does not age with the clock: a label that should stay current
    // has to ask again.
    virtual QString statusSynced(const QString &time) const = 0;
    virtual QString statusTunnelTip(qint64 previewsOn) const = 0;
    virtual QString statusWaiting(qint64 waiting) const = 0;
    // Two counts of the same type stand side by side: first the number of work modes, then the
    // minutes. The compiler cannot notice an exchange.
    virtual QString statusWorkModes(qint64 workModes, qint64 minutes) const = 0;
    virtual QString syncConflicts(qint64 conflicts) const = 0;
    // Used with a known time. `syncOffline` is the form without one, so a caller that has no time
    // need not pass an empty text and leave a gap in the sentence.
    virtual QString syncOfflineSince(const QString &time) const = 0;
    virtual QString syncPending(qint64 pending) const = 0;

    // Work requests
    virtual QString workActiveLeft(qint64 minutesLeft) const = 0;
    // The work dialog builds this label from the same number its approve handler sends to the
    // board: the picked minutes, else the asked ones. After a pick of 60 the button both says 60
    // and grants 60.
    virtual QString workApproveFor(qint64 minutes) const = 0;
    // Takes the number of steps, not the steps themselves, and then the minutes. With 4 steps and
    // 30 minutes the call is `workCardMeta(4, 30)`.
    virtual QString workCardMeta(qint64 steps, qint64 minutes) const = 0;
    virtual QString workCardTitle(const QString &aiName) const = 0;
    // The work dialog reads this once, while it is being constructed, so a later change of the
    // agent's name does not reach the title of an open dialog.
    virtual QString workDialogTitle(const QString &aiName) const = 0;
    // In the work dialog this is the extend button: the minutes the agent asked for while an ask
    // waits, otherwise 10.
    virtual QString workExtendBy(qint64 minutes) const = 0;
    // The plain wording of a length of time. In the work dialog's choice it labels the lengths the
    // agent did not ask for; the asked one gets `workAskedMinutes`.
    virtual QString workMinutes(qint64 minutes) const = 0;
    // The reason is the agent's own text and is joined in unchanged, so its length and line breaks
    // are whatever the agent sent. The place that shows it has to cope with a long one.
    virtual QString workMoreAsked(qint64 minutes, const QString &reason) const = 0;
    virtual QString workMoreTitle(const QString &aiName, qint64 minutes) const = 0;
    // The work dialog gives the report a wrapping line of its own, and leaves the line out when
    // the request has no result.
    virtual QString workResult(const QString &report) const = 0;
    // The two times are clock texts, while the minutes are the board's remaining time and not the
    // span between them. For a run from 14:00 to 14:30 seen at 14:20, the arguments are "14:00",
    // "14:30" and 10.
    virtual QString workRunning(const QString &start, const QString &end, qint64 minutesLeft) const = 0;
    // The work dialog also uses this for a request that is not running. It then passes the
    // approved minutes, or the asked ones if none were approved, so the number is a total there
    // and not a remainder.
    virtual QString workTabLeft(qint64 minutes) const = 0;

    // AI page and pairing
    virtual QString aiColPairedAt() const = 0;
    virtual QString aiColSessions() const = 0;
    virtual QString aiColState() const = 0;
    virtual QString aiColWork() const = 0;
    virtual QString aiDisconnected(const QString &aiName) const = 0;
    virtual QString aiEmptyHint() const = 0;
    virtual QString aiEmptyTitle() const = 0;
    virtual QString aiListHint() const = 0;
    virtual QString aiShowGuide() const = 0;
    virtual QString aiUnpaired(const QString &aiName) const = 0;
    virtual QString aiUnpairTitle(const QString &aiName) const = 0;
    // The error text is placed in the sentence as it is. It should be fit for a person to read,
    // since nothing here translates or shortens it.
    virtual QString guideStartError(const QString &error) const = 0;
    virtual QString keyName() const = 0;
    virtual QString pairInterpreterWarn(const QString &interpreter) const = 0;
    // For a signature that names a team. The cases without a team have fixed texts of their own:
    // `pairSigNone`, `pairSigInvalid` and `pairSigAdhoc`.
    virtual QString pairSigTeam(const QString &team) const = 0;

    // Terminal workspace
    virtual QString closeBody(qint64 previewsOn, qint64 openSessions) const = 0;
    // Writes the position as given and adds nothing to it. A search that counts its matches from
    // zero has to pass 3 for the match at index 2, or the display runs one behind.
    virtual QString findCount(qint64 position, qint64 total) const = 0;
    virtual QString giveBackTo(const QString &aiName) const = 0;
    virtual QString hostsNoMatch() const = 0;
    virtual QString movedBody(const QString &hostName, const QString &address) const = 0;
    // Meant for a remainder, while `pasteTitle` takes the lines of the paste. If 20 lines are
    // pasted and 8 are previewed, the title gets 20 and this gets 12; the subtraction is the
    // caller's.
    virtual QString pasteMore(qint64 lines) const = 0;
    virtual QString pasteTitle(const QString &paneTitle, qint64 lines) const = 0;
    virtual QString pickerHint() const = 0;
    virtual QString pickerKeys() const = 0;
    virtual QString pickerRecent() const = 0;
    virtual QString quitBody(qint64 openSessions) const = 0;
    virtual QString scrollbackLines(qint64 lines) const = 0;
    // Named after the key, because a passphrase unlocks a key. The password title below takes the
    // host instead. Both parameters are strings, so passing the wrong name would go unnoticed.
    virtual QString secretPassphraseTitle(const QString &keyName) const = 0;
    virtual QString secretPasswordTitle(const QString &hostName) const = 0;
    virtual QString sessionClosedTitle(const QString &paneTitle) const = 0;
    // The code is written as a signed number, so a negative exit code keeps its minus sign.
    // Whether zero deserves this message at all is for the caller to decide.
    virtual QString sessionEnded(qint64 exitCode) const = 0;
    virtual QString shellStartFailed(const QString &error) const = 0;
    virtual QString sshConnecting(const QString &hostName) const = 0;
    virtual QString sshLogConnecting(const QString &address) const = 0;
    virtual QString sshLogHostKey(const QString &fingerprint) const = 0;
    virtual QString sshPortClosed(qint64 port) const = 0;
    virtual QString takeoverBanner(const QString &aiName) const = 0;
    // `sshTrustTitle` in the group of login prompts takes the same parameter. The two are
    // independent messages, so a change of wording in one does not carry over to the other.
    virtual QString trustTitle(const QString &hostName) const = 0;

    // Hosts, keys, known hosts and secret sets
    virtual QString addKey() const = 0;
    // The number is what a shortened list leaves out, not its full length: a list of 8 that shows
    // 3 passes 5. A zero would be written out, so a complete list should not ask for this text.
    virtual QString batchAndMore(qint64 more) const = 0;
    virtual QString deployTokenAdd() const = 0;
    virtual QString deployTokenHint() const = 0;
    virtual QString groupDeleteBody(qint64 hosts) const = 0;
    // A matching pair exists for EC2 in `ec2BatchApply` and `ec2BatchTitle`. When the wording of
    // batch editing changes, both pairs need a look.
    virtual QString hostBatchApply(qint64 selected) const = 0;
    virtual QString hostBatchTitle(qint64 selected) const = 0;
    virtual QString hostDeleteTitle(const QString &name) const = 0;
    virtual QString hostEditTitle(const QString &hostName) const = 0;
    virtual QString hostSelected(qint64 selected) const = 0;
    // For a key that hosts still use. `keyDeleteUnused` is the form without a count; calling this
    // one with 0 would put the figure 0 into the sentence.
    virtual QString keyDeleteUsed(qint64 hosts) const = 0;
    virtual QString keyExportTitle(const QString &keyName) const = 0;
    virtual QString keyMadeTitle(const QString &keyName) const = 0;
    virtual QString keyPublicCopied(const QString &keyName) const = 0;
    virtual QString keysEmptyHint() const = 0;
    virtual QString keysEmptyTitle() const = 0;
    virtual QString keysHint() const = 0;
    virtual QString keyUsedBy() const = 0;
    // The server arrives as one text. If the port matters, the caller has already joined it to the
    // address, because there is no separate place for it.
    virtual QString knownDeleteTitle(const QString &server) const = 0;
    virtual QString knownEmptyHint() const = 0;
    virtual QString knownEmptyTitle() const = 0;
    virtual QString knownFingerprint() const = 0;
    virtual QString knownHint() const = 0;
    virtual QString knownHosts() const = 0;
    virtual QString knownSaved() const = 0;
    virtual QString knownServer() const = 0;
    virtual QString secretsDeleteKeyTitle(const QString &secretKey) const = 0;
    // The part comes first and the whole second, so 3 of 5 is `secretsFilled(3, 5)`.
    // `sshImportSummary` has the opposite order, with its total in front.
    virtual QString secretsFilled(qint64 filled, qint64 total) const = 0;
    virtual QString secretsKeyExists(const QString &secretKey) const = 0;
    // Describes a value by its measurements alone. Since the secret itself is not a parameter, it
    // cannot get into the text through this call.
    virtual QString secretsMultiline(qint64 lines, qint64 characters) const = 0;
    // `secretKey` is the name under which the value is kept. It is shown in full, so the value
    // itself must not be passed here.
    virtual QString secretsValueBody(const QString &secretKey) const = 0;
    virtual QString secretsValueTitle(const QString &secretKey) const = 0;

    // Work logs and session output
    virtual QString logsDetailTitle(const QString &aiName, const QString &hostName) const = 0;
    // Separate from `sessionEnded`, though both take an exit code: this one belongs to the log
    // texts and the other to the terminal. Changing one leaves the other as it is.
    virtual QString logsExit(qint64 exitCode) const = 0;
    virtual QString logsHost(const QString &host) const = 0;
    virtual QString logsOpenHost(const QString &hostName) const = 0;
    // Both ends are written as given, with no arithmetic. For the second page of 50 lines the
    // caller works out 51 and 100 itself, including the shift if its own index starts at zero.
    virtual QString logsPageRange(qint64 firstLine, qint64 lastLine) const = 0;
    virtual QString logsPending(qint64 records) const = 0;
    virtual QString logsWho(const QString &actor) const = 0;
    virtual QString logsWork(const QString &workTitle) const = 0;
    virtual QString logsWorkCommands(qint64 commands) const = 0;
    // The count is in chunks and not in lines or bytes, so it cannot be compared with the line
    // numbers of `logsPageRange`.
    virtual QString outputMissing(qint64 chunks) const = 0;
    virtual QString outputTitle(const QString &hostName) const = 0;

    // Sign-in failures, sync, vault, account and devices
    virtual QString authFailed(const QString &errorCode) const = 0;
    // This and the next two are complete texts for a cancelled, an offline and a timed-out
    // sign-in. `authFailed` differs in that it shows an error code.
    virtual QString authCancelled() const = 0;
    virtual QString authOffline() const = 0;
    virtual QString authTimedOut() const = 0;
    // Expects the kind's shown name, such as the text `itemKindAws` returns, and not an internal
    // identifier. An identifier would appear in the sentence untranslated.
    virtual QString conflictBody(const QString &itemKind) const = 0;
    virtual QString devicesRevokeTitle(const QString &deviceName) const = 0;
    virtual QString historyRev(qint64 revision) const = 0;
    // `letters` here is text, the characters that do not belong in the key. In `keyWrongLength`
    // below, the same parameter name stands for a number.
    virtual QString keyBadChars(const QString &letters) const = 0;
    // Takes the length that was found, as a count. Whether blanks or separators are part of it
    // depends on how the caller counts, so that has to agree with what the fixed text says.
    virtual QString keyWrongLength(qint64 letters) const = 0;
    // Writes its count even when it is 0. `logoutBodyNoSessions` is there for the case without
    // open sessions, so the choice between the two has to be made before the call.
    virtual QString logoutBody(qint64 openSessions) const = 0;
    // Used size first, limit second, both already formatted with their units. The message does not
    // compare them, so a use above the limit is shown just as it is passed.
    virtual QString outputUsage(const QString &usedSize, const QString &limitSize) const = 0;
    // The result contains the recovery key in readable form, so it needs the same care as the key
    // itself: keep it out of logs and do not hold it longer than needed. A sample key in the fixed
    // text would be a trap, because `OpenVaultScreen::loadFrom` opens with the first key it finds
    // in a file.
    virtual QString recoveryFileText(const QString &account, const QString &created,
                                     const QString &recoveryKey) const = 0;
    // The period is text, so the label of a choice, such as what `retention90` returns, can be
    // passed on directly.
    virtual QString retentionShortenBody(const QString &period) const = 0;
    // `VaultScreen::accountEmail` is empty without an account, and an empty name leaves a gap in
    // this sentence. A screen that shows it has to ask for the text again when the account
    // changes.
    virtual QString vaultOpenBody(const QString &account) const = 0;

    // Cloud page: AWS accounts and EC2
    virtual QString awsFailed(const QString &reason) const = 0;
    virtual QString awsInstancesIn(qint64 instances) const = 0;
    virtual QString awsRemoveTitle(const QString &accountName) const = 0;
    virtual QString cfCheckedAt(const QString &time) const = 0;
    // Independent of `hostBatchApply`, which has the same shape for saved hosts. The number is the
    // count of selected rows as passed, with no check for an empty selection.
    virtual QString ec2BatchApply(qint64 selected) const = 0;
    virtual QString ec2BatchTitle(qint64 selected) const = 0;
    virtual QString ec2InfoKeyFor(const QString &keyPairName) const = 0;
    virtual QString ec2InfoTitle(const QString &instanceName) const = 0;
    virtual QString ec2MyIpFailed(const QString &reason) const = 0;
    // The time left is text and stays as it was when the call was made. A countdown on the screen
    // needs a fresh call for each step.
    virtual QString ec2MyIpOpen(const QString &timeLeft) const = 0;
    virtual QString ec2PickGroupHelp(const QString &instanceName) const = 0;
    // Sums several failures up in one line: the number of places that failed and the reason of the
    // first. If three regions fail for different causes, the text says 3 and gives one cause, so
    // the others are lost unless the caller keeps them.
    virtual QString ec2ReadFailed(qint64 failedPlaces, const QString &firstReason) const = 0;
    virtual QString ec2Refreshed(const QString &time) const = 0;
    virtual QString ec2Selected(qint64 selected) const = 0;

    // Cloudflare zones, dashboard, tunnel and previews
    virtual QString cacheAllHelp(const QString &zoneName) const = 0;
    virtual QString cacheConfirmAll(const QString &zoneName) const = 0;
    virtual QString cacheConfirmHosts(qint64 hosts) const = 0;
    // Takes seconds. `cfCacheWait`, in the zones tab's group, has the same shape but names its
    // parameter `n`, so the unit has to be looked up before one is replaced by the other.
    virtual QString cacheWait(qint64 seconds) const = 0;
    virtual QString cfCloudflaredBundled(const QString &version) const = 0;
    // The number is written as passed. The guide's methods count from `cfaStep0`, so a display
    // that starts at one passes 4 together with the title of `cfaStep3`.
    virtual QString cfGoStep(qint64 stepNumber, const QString &stepTitle) const = 0;
    // The status comes from outside the catalogue and is shown as it is, which lets a status with
    // no text of its own still tell the person something.
    virtual QString cfOther(const QString &status) const = 0;
    // Takes the granted permissions alone. If the sentence names a total, that number sits in the
    // fixed text and has to follow the list of permissions the app checks.
    virtual QString cfPermsCount(qint64 granted) const = 0;
    virtual QString cfRemoveTitle(const QString &accountName) const = 0;
    virtual QString cfzConnect() const = 0;
    virtual QString cfzFailed(const QString &reason) const = 0;
    virtual QString cfzNoAccountHint() const = 0;
    virtual QString cfzNoAccountTitle() const = 0;
    virtual QString cfZonesCount(qint64 zones) const = 0;
    virtual QString cfzPickZone() const = 0;
    // Another set of zone tab names is declared as `cfZoneTabDns`, `cfZoneTabCache` and
    // `cfZoneTabSecurity`. They are separate methods, so check which set a view calls before
    // changing a label.
    virtual QString cfzTabCache() const = 0;
    virtual QString cfzTabDns() const = 0;
    virtual QString cfzTabSecurity() const = 0;
    virtual QString dashFailed(const QString &reason) const = 0;
    // The count is a string, unlike most counts here. That leaves grouping or shortening to the
    // caller: 12345 can arrive as "12,345" or in any other form, where a number parameter would
    // give plain digits.
    virtual QString dashMax(const QString &count) const = 0;
    virtual QString dashRefreshed(const QString &time) const = 0;
    // `cfDnsDeleteTitle` has the same parameters in the same order, the record's name and then its
    // type. With two strings, an exchange would go unnoticed.
    virtual QString dnsDeleteTitle(const QString &recordName, const QString &recordType) const = 0;
    // Takes the shown label of the field that was rejected and not what the person typed, so the
    // message points at the field without repeating the input.
    virtual QString dnsInvalid(const QString &contentLabel) const = 0;
    virtual QString dnsNameHelp(const QString &zoneName) const = 0;
    // Whole days. A time to live is given in seconds in DNS, so the caller divides first: 172800
    // seconds is `dnsTtlDays(2)`.
    virtual QString dnsTtlDays(qint64 days) const = 0;
    virtual QString dnsTtlHours(qint64 hours) const = 0;
    virtual QString previewDeleteBody(const QString &previewName) const = 0;
    virtual QString previewProblemTakenByMac(const QString &name) const = 0;
    virtual QString previewPublicBody(const QString &publicName) const = 0;
    virtual QString previewStatePortSilentHelp(qint64 port) const = 0;
    virtual QString secAllowConfirmTitle(const QString &ruleValue) const = 0;
    // The level is its shown name and not the service's identifier. The `cfLevel` messages return
    // texts of that kind.
    virtual QString secAttackHelp(const QString &previousLevel) const = 0;
    virtual QString secAttackOnTitle(const QString &zoneName) const = 0;
    virtual QString secDeleteRuleTitle(const QString &ruleValue) const = 0;
    // The tunnel's name, then the number of its connections. `tunnelIdle` is the form without a
    // count.
    virtual QString tunnelConnected(const QString &tunnelName, qint64 connections) const = 0;
    virtual QString tunnelIdle(const QString &tunnelName) const = 0;

    // Texts of the shared controls
    virtual QString cancel() const = 0;
    virtual QString helpTitle() const = 0;
    virtual QString stopNow() const = 0;
    virtual QString stoppedAllowAgain() const = 0;
    // The full names of the three server grades. The values of synchronised items have their own
    // set in `valueGradeDev`, `valueGradeStaging` and `valueGradeProd`, so a renamed grade has to
    // be changed in both.
    virtual QString gradeProduction() const = 0;
    virtual QString gradeStaging() const = 0;
    virtual QString gradeDevelopment() const = 0;
    virtual QString selectionClear() const = 0;
    virtual QString selectionBatchEdit() const = 0;
    virtual QString stepperLess() const = 0;
    virtual QString stepperMore() const = 0;

    // The app frame: title, side navigation, top bar, auth shell and pages still to come
    virtual QString appTitle() const = 0;
    // The menu entries have a method each, so a wrong name is caught by the compiler.
    // `logTypeLabel` takes an index instead, and a wrong index there shows up at run time as an
    // empty or a wrong label.
    virtual QString menuDashboard() const = 0;
    virtual QString menuTerminal() const = 0;
    virtual QString menuHosts() const = 0;
    virtual QString menuCloud() const = 0;
    virtual QString menuAi() const = 0;
    virtual QString menuLogs() const = 0;
    virtual QString menuSettings() const = 0;
    virtual QString topBarToggleSide() const = 0;
    virtual QString authBrandTitle() const = 0;
    virtual QString authBrandServers() const = 0;
    virtual QString authBrandAgents() const = 0;
    virtual QString authBrandSealed() const = 0;
    virtual QString routeLoginTitle() const = 0;
    virtual QString routeVaultTitle() const = 0;
    virtual QString routeUnknownTitle() const = 0;
    virtual QString routePendingHint() const = 0;

    // The login page
    virtual QString loginTitle() const = 0;
    virtual QString loginSubtitle() const = 0;
    // The login page's texts take no parameters, so they cannot name an account or an error. Such
    // details have to come from another message or control.
    virtual QString loginSessionEnded() const = 0;
    virtual QString loginWithBrowser() const = 0;
    virtual QString loginWaiting() const = 0;
    virtual QString loginFootnote() const = 0;
    virtual QString loginKeyringNeeded() const = 0;
    virtual QString loginBrowserFailed() const = 0;
    virtual QString loginAddressCopy() const = 0;
    virtual QString loginAddressCopied() const = 0;
    virtual QString loginAddressLabel() const = 0;
    // The page over a damaged local database
    virtual QString localDataTitle() const = 0;
    virtual QString localDataBody() const = 0;
    virtual QString localDataComesBack() const = 0;
    virtual QString localDataKeptLabel() const = 0;
    // The reason is inserted unchanged. It may be technical, such as a database's own error text,
    // because nothing in the catalogue turns it into Korean.
    virtual QString localDataReason(const QString &reason) const = 0;
    virtual QString localDataStartFresh() const = 0;
    virtual QString localDataMoveFailed(const QString &reason) const = 0;
    // Synchronised items: kind names, field labels and shown values
    virtual QString itemKindSettings() const = 0;
    // Names of item kinds as a person reads them. `conflictBody` takes such a name as its
    // parameter, so these have to work inside a sentence as well as alone.
    virtual QString itemKindCloudflare() const = 0;
    virtual QString itemKindAws() const = 0;
    virtual QString itemKindSecretSet() const = 0;
    virtual QString fieldTerminalPrefix() const = 0;
    // The field labels are separate from the labels of the editors: `fieldAddress` and
    // `hostAddressPortLabel` are two messages. Renaming a field in one place leaves the other with
    // the old word.
    virtual QString fieldThemeMode() const = 0;
    virtual QString fieldFontFamily() const = 0;
    virtual QString fieldFontSize() const = 0;
    virtual QString fieldLineHeight() const = 0;
    virtual QString fieldTermTheme() const = 0;
    virtual QString fieldScrollback() const = 0;
    virtual QString fieldCursor() const = 0;
    virtual QString fieldCursorBlink() const = 0;
    virtual QString fieldOptionAsMeta() const = 0;
    virtual QString fieldBell() const = 0;
    virtual QString fieldConfirmPaste() const = 0;
    virtual QString fieldAiUsername() const = 0;
    virtual QString fieldAiPassword() const = 0;
    virtual QString fieldAiKey() const = 0;
    virtual QString fieldAiAuth() const = 0;
    virtual QString fieldParentGroup() const = 0;
    virtual QString fieldKind() const = 0;
    virtual QString fieldName() const = 0;
    virtual QString fieldAddress() const = 0;
    virtual QString fieldPort() const = 0;
    virtual QString fieldUsername() const = 0;
    virtual QString fieldAuth() const = 0;
    virtual QString fieldKey() const = 0;
    virtual QString fieldPassword() const = 0;
    virtual QString fieldGrade() const = 0;
    virtual QString fieldGroup() const = 0;
    virtual QString fieldTags() const = 0;
    virtual QString fieldMemo() const = 0;
    virtual QString fieldPublicKey() const = 0;
    virtual QString fieldPrivateKey() const = 0;
    virtual QString fieldPassphrase() const = 0;
    virtual QString fieldFingerprint() const = 0;
    virtual QString fieldTrustedAt() const = 0;
    virtual QString fieldHost() const = 0;
    virtual QString valueOn() const = 0;
    virtual QString valueOff() const = 0;
    // Has a text of its own so that an empty value can be told from a row that failed to show
    // anything. Returning an empty string here would defeat that.
    virtual QString valueEmpty() const = 0;
    virtual QString valueNoName() const = 0;
    virtual QString valueGradeDev() const = 0;
    virtual QString valueGradeStaging() const = 0;
    virtual QString valueGradeProd() const = 0;
    // The host editor words the same choice through `hostAuthPassword` and `hostAuthKey`. The two
    // pairs are independent and have to be kept alike by hand.
    virtual QString valueAuthPassword() const = 0;
    virtual QString valueAuthKey() const = 0;
    virtual QString valueThemeDark() const = 0;
    virtual QString valueThemeLight() const = 0;
    virtual QString valueThemeSystem() const = 0;
    virtual QString valueTermNight() const = 0;
    virtual QString valueTermDay() const = 0;
    virtual QString valueCursorBlock() const = 0;
    virtual QString valueCursorUnderline() const = 0;
    virtual QString valueCursorBar() const = 0;
    virtual QString valueBellFlash() const = 0;
    virtual QString valueBellSound() const = 0;

    // Sync conflict dialog
    virtual QString conflictTitle() const = 0;
    // The local machine has separate messages in several groups, among them `historyThisMachine`,
    // `workThisMachine` and `logsThisMachine`. Each can fit its own sentence, but a new term for
    // it means going through them all.
    virtual QString conflictThisMachine() const = 0;
    virtual QString conflictServer() const = 0;
    virtual QString conflictNext() const = 0;
    // The two choices exclude each other, so their wording has to make plain which version
    // survives. The next one keeps the local version, this one the server's.
    virtual QString conflictKeepServer() const = 0;
    virtual QString conflictKeepLocal() const = 0;
    virtual QString conflictOffline() const = 0;
    virtual QString conflictDeleted() const = 0;
    virtual QString conflictUnreadable() const = 0;
    virtual QString conflictChanged() const = 0;

    // The history dialog
    virtual QString historyTitle() const = 0;
    virtual QString historyEmpty() const = 0;
    virtual QString historyThisMachine() const = 0;
    virtual QString historyOtherDevice() const = 0;
    virtual QString historyLostConflict() const = 0;
    virtual QString historyDeleted() const = 0;
    virtual QString historyUnreadable() const = 0;
    virtual QString historyRestore() const = 0;
    virtual QString historyRestored() const = 0;
    virtual QString historySecret() const = 0;
    // The work dialog uses this for its one button on a rejected or ended request, where nothing
    // is left to decide.
    virtual QString dialogClose() const = 0;
    // The vault page
    virtual QString vaultChecking() const = 0;
    virtual QString vaultOtherAccount() const = 0;
    // Creating a vault goes through two steps, keeping the recovery key and then confirming it.
    // These are two fixed titles, so a third step would need a message of its own.
    virtual QString vaultStepKeep() const = 0;
    virtual QString vaultStepConfirm() const = 0;
    virtual QString vaultCreateTitle() const = 0;
    virtual QString vaultCreateBody() const = 0;
    virtual QString vaultCreateWarn() const = 0;
    virtual QString vaultKept() const = 0;
    virtual QString vaultKeptHint() const = 0;
    virtual QString vaultConfirmBody() const = 0;
    // The confirming field of the create screen takes one group of four characters, not the whole
    // key, and trims blanks around it. The hint has to ask for just that group.
    virtual QString vaultLastGroupHint() const = 0;
    virtual QString vaultLastGroupWrong() const = 0;
    virtual QString vaultBack() const = 0;
    virtual QString vaultCreate() const = 0;
    virtual QString vaultOpenTitle() const = 0;
    virtual QString vaultKeyHint() const = 0;
    virtual QString vaultLoadFile() const = 0;
    virtual QString vaultOpen() const = 0;
    virtual QString vaultLostKey() const = 0;
    // For a key that does not open this vault. `vaultNoKeyInFile` is a different case, a file in
    // which no key was found at all, so the two should not be merged.
    virtual QString vaultNotThisKey() const = 0;
    virtual QString vaultNoKeyInFile() const = 0;
    virtual QString vaultKeyFileType() const = 0;
    virtual QString vaultResetTitle() const = 0;
    virtual QString vaultResetWarn() const = 0;
    virtual QString vaultResetOtherMachine() const = 0;
    virtual QString vaultResetOthers() const = 0;
    virtual QString vaultResetBack() const = 0;
    // The reset has two stages. This belongs to the first, which arms the screen and destroys
    // nothing yet; `vaultResetConfirm` belongs to the second, after the e-mail has been typed
    // back.
    virtual QString vaultResetStart() const = 0;
    virtual QString vaultResetConfirmBody() const = 0;
    virtual QString vaultResetConfirm() const = 0;
    virtual QString vaultUnreachable() const = 0;
    virtual QString vaultRetry() const = 0;
    virtual QString recoveryKeySave() const = 0;
    virtual QString recoveryKeyPrint() const = 0;
    virtual QString recoveryKeyCopy() const = 0;
    // The three results, saved, printed and copied, match the three actions before them. Keeping
    // them apart lets a screen say which way the key was kept.
    virtual QString recoveryKeySaved() const = 0;
    virtual QString recoveryKeyPrinted() const = 0;
    virtual QString recoveryKeyCopied() const = 0;
    // A file name and not a sentence. It has to stay valid as one: a slash in it, for instance,
    // would be read as a folder.
    virtual QString recoveryKeyFileName() const = 0;

    // Updates and the menu-bar item's window entry
    virtual QString menuBarOpenWindow() const = 0;
    virtual QString updateNewerTitle() const = 0;
    // The newer version comes first and the running one second. Two version strings look alike, so
    // an exchange compiles and then offers the person the version they already have.
    virtual QString updateNewerBody(const QString &version, const QString &current) const = 0;
    virtual QString updateNewerNote() const = 0;
    virtual QString updateCurrentLabel() const = 0;
    virtual QString updateNewLabel() const = 0;
    virtual QString updateOpenPage() const = 0;
    virtual QString updateLater() const = 0;
    virtual QString updateOpenFailed(const QString &reason) const = 0;
    virtual QString updateUpToDateTitle() const = 0;
    virtual QString updateUpToDateBody(const QString &current) const = 0;
    virtual QString updateFailedTitle() const = 0;
    virtual QString updateFailedBody() const = 0;

    // Top bar, right rail and AI panel
    virtual QString syncSignedOut() const = 0;
    // These sync texts describe states without any figures. Where a time or a count is known,
    // `syncOfflineSince`, `syncPending` and `syncConflicts` take it.
    virtual QString syncOffline() const = 0;
    virtual QString syncConnecting() const = 0;
    virtual QString syncBusy() const = 0;
    virtual QString syncConnected() const = 0;
    virtual QString syncUploadFailing() const = 0;
    // Local writes refused: the disk is full, the data folder may not be written, the database is
    // damaged, or another cause.
    virtual QString syncStoreFull() const = 0;
    virtual QString syncStoreNoAccess() const = 0;
    virtual QString syncStoreDamaged() const = 0;
    virtual QString syncStoreFailing() const = 0;
    virtual QString topBarOpenHost() const = 0;
    virtual QString railAiPanel() const = 0;
    virtual QString aiPanelTag() const = 0;
    virtual QString aiPanelClose() const = 0;
    virtual QString aiPanelWaiting() const = 0;
    virtual QString aiPanelNothingWaiting() const = 0;
    virtual QString aiPanelConnected() const = 0;
    virtual QString aiPanelGuide() const = 0;
    virtual QString aiPanelNoAgent() const = 0;
    // A state text and not a button. The controls for stopping and allowing again have their own
    // messages, `stopNow` and `stoppedAllowAgain`.
    virtual QString aiPanelStopped() const = 0;
    virtual QString notifyOffBody() const = 0;
    virtual QString notifyOffOpenSettings() const = 0;

    // Settings: frame, general, vault, account and devices
    virtual QString settingsTitle() const = 0;
    virtual QString settingsSubtitle() const = 0;
    virtual QString settingsGeneral() const = 0;
    virtual QString settingsTerminal() const = 0;
    virtual QString settingsShortcuts() const = 0;
    virtual QString settingsAccount() const = 0;
    virtual QString settingsVault() const = 0;
    virtual QString settingsThemeLabel() const = 0;
    virtual QString settingsLanguageLabel() const = 0;
    virtual QString settingsLanguageKorean() const = 0;
    virtual QString settingsLanguageHint() const = 0;
    virtual QString settingsNotifyLabel() const = 0;
    virtual QString settingsNotifyWork() const = 0;
    virtual QString settingsNotifyPerson() const = 0;
    virtual QString settingsNotifyEnding() const = 0;
    virtual QString settingsNotifyHint() const = 0;
    virtual QString settingsStartLabel() const = 0;
    virtual QString settingsStartAuto() const = 0;
    virtual QString settingsStartDashboard() const = 0;
    virtual QString settingsStartTerminal() const = 0;
    virtual QString settingsStartHint() const = 0;
    virtual QString settingsCloseLabel() const = 0;
    virtual QString settingsCloseAsk() const = 0;
    // The settings for closing the window are worded apart from the question asked on closing,
    // which uses `closeKeep` and `closeQuit`. The person meets both, so they should describe the
    // choices in the same terms.
    virtual QString settingsCloseKeep() const = 0;
    virtual QString settingsCloseNoTrayHint() const = 0;
    virtual QString settingsCloseQuit() const = 0;
    virtual QString settingsCloseHint() const = 0;
    virtual QString settingsVersionLabel() const = 0;
    virtual QString settingsCheckUpdate() const = 0;
    virtual QString settingsUpdateHint() const = 0;
    virtual QString vaultSettingsWarn() const = 0;
    virtual QString vaultSettingsKeyLabel() const = 0;
    virtual QString vaultSettingsChangeKey() const = 0;
    virtual QString vaultSettingsChangeHint() const = 0;
    virtual QString vaultSettingsUnreachable() const = 0;
    virtual QString vaultSettingsRetentionLabel() const = 0;
    // Each retention period has a fixed text of its own, with the number of days in the method's
    // name. Offering another period takes a new method here as well as the new value in the
    // settings.
    virtual QString retention30() const = 0;
    virtual QString retention90() const = 0;
    virtual QString retention180() const = 0;
    virtual QString retention365() const = 0;
    virtual QString vaultSettingsUsageLabel() const = 0;
    virtual QString retentionShortenTitle() const = 0;
    virtual QString retentionShorten() const = 0;
    virtual QString vaultSettingsKeyChanged() const = 0;
    virtual QString changeKeyTitle() const = 0;
    virtual QString changeKeyStepNew() const = 0;
    virtual QString changeKeyBody() const = 0;
    virtual QString changeKeyWarn() const = 0;
    // Changing the key has its own confirmation texts and does not share `vaultConfirmBody` or
    // `vaultLastGroupWrong` with the create screen. If the way of confirming changes, both sets
    // need editing.
    virtual QString changeKeyConfirmBody() const = 0;
    virtual QString changeKeyPlaceholder() const = 0;
    virtual QString changeKeyWrong() const = 0;
    virtual QString changeKeyBrowserHint() const = 0;
    virtual QString changeKeyChange() const = 0;
    virtual QString accountPanelTitle() const = 0;
    virtual QString accountPanelSubtitle() const = 0;
    virtual QString accountEmail() const = 0;
    virtual QString accountDisplayName() const = 0;
    virtual QString accountManage() const = 0;
    virtual QString accountLogout() const = 0;
    virtual QString accountSyncTitle() const = 0;
    virtual QString accountSyncChoose() const = 0;
    virtual QString logoutTitle() const = 0;
    // The counterpart of `logoutBody` for when no session is open, which avoids a sentence that
    // counts 0 sessions.
    virtual QString logoutBodyNoSessions() const = 0;
    virtual QString devicesTitle() const = 0;
    virtual QString devicesColName() const = 0;
    virtual QString devicesColKind() const = 0;
    virtual QString devicesColLastSeen() const = 0;
    virtual QString devicesColVault() const = 0;
    virtual QString devicesNoName() const = 0;
    virtual QString devicesThisDevice() const = 0;
    virtual QString devicesNotOpened() const = 0;
    virtual QString devicesRevokeBody() const = 0;
    virtual QString devicesRevoke() const = 0;
    virtual QString devicesListFailed() const = 0;
    virtual QString devicesReload() const = 0;

    // Host editor, key dialogs, keys, known hosts and secrets tabs
    virtual QString hostNewTitle() const = 0;
    virtual QString hostNameLabel() const = 0;
    virtual QString hostNameHint() const = 0;
    virtual QString hostAddressPortLabel() const = 0;
    virtual QString hostAddressHint() const = 0;
    virtual QString hostUserLabel() const = 0;
    virtual QString hostUserHint() const = 0;
    virtual QString hostAuthLabel() const = 0;
    virtual QString hostAuthPassword() const = 0;
    virtual QString hostAuthKey() const = 0;
    virtual QString hostSavePassword() const = 0;
    virtual QString hostAskPassword() const = 0;
    virtual QString hostGradeLabel() const = 0;
    // One hint for each grade, so the editor has to swap the text when the grade changes. A new
    // grade needs a hint here as well as a name in `gradeProduction`'s group.
    virtual QString hostGradeHintDevelopment() const = 0;
    virtual QString hostGradeHintStaging() const = 0;
    virtual QString hostGradeHintProduction() const = 0;
    virtual QString hostGroupLabel() const = 0;
    virtual QString hostNoGroup() const = 0;
    virtual QString hostTagsLabel() const = 0;
    virtual QString hostTagHint() const = 0;
    // Takes no parameter. If the sentence names the limit, the number is part of the fixed text
    // and has to be changed together with the limit the code enforces.
    virtual QString hostTagLimit() const = 0;
    virtual QString hostAiLabel() const = 0;
    virtual QString hostAiHint() const = 0;
    virtual QString hostAiUserHint() const = 0;
    virtual QString hostMemoLabel() const = 0;
    virtual QString hostMovedWarn() const = 0;
    virtual QString hostInvalid() const = 0;
    virtual QString hostHistory() const = 0;
    virtual QString hostSave() const = 0;
    // Says that a password is stored without being given it, so a field can show this state while
    // the password itself stays out of the text.
    virtual QString hostPasswordStored() const = 0;
    virtual QString hostPasswordChange() const = 0;
    virtual QString hostPasswordHint() const = 0;
    virtual QString hostNoKeys() const = 0;
    virtual QString hostPickKey() const = 0;
    virtual QString keyModeImport() const = 0;
    virtual QString keyModeGenerate() const = 0;
    virtual QString keyNameHint() const = 0;
    virtual QString keyPrivateLabel() const = 0;
    virtual QString keyFromFile() const = 0;
    virtual QString keyPrivateHint() const = 0;
    virtual QString keyPassphraseOptional() const = 0;
    virtual QString keyPassphraseLabel() const = 0;
    virtual QString keySavePassphrase() const = 0;
    virtual QString keyMissing() const = 0;
    // The reasons a key is refused are told apart: none given, a passphrase needed, a wrong
    // passphrase, an unreadable key. The person does something different in each case, so one
    // shared text would not help.
    virtual QString keyNeedsPassphrase() const = 0;
    virtual QString keyWrongPassphrase() const = 0;
    virtual QString keyUnreadable() const = 0;
    virtual QString keyGenerate() const = 0;
    virtual QString keyMadeBody() const = 0;
    virtual QString keyCopyPublic() const = 0;
    virtual QString deployTitle() const = 0;
    virtual QString deployBody() const = 0;
    virtual QString deployHostLabel() const = 0;
    virtual QString deployNoHost() const = 0;
    virtual QString deployRepoLabel() const = 0;
    virtual QString deployRepoHint() const = 0;
    virtual QString deployUserLabel() const = 0;
    virtual QString deployUserHint() const = 0;
    virtual QString deployTokenLabel() const = 0;
    virtual QString deployBadRepo() const = 0;
    virtual QString deployBadToken() const = 0;
    // Makes a name out of a host and a path, in that order. Nothing is shortened or made unique:
    // the same host and path give the same name again.
    virtual QString deployEntryName(const QString &hostName, const QString &path) const = 0;
    virtual QString hostsPageTitle() const = 0;
    virtual QString hostsPageSubtitle() const = 0;
    virtual QString hostsTabHosts() const = 0;
    virtual QString hostsEmptyTitle() const = 0;
    virtual QString hostsEmptyHint() const = 0;
    virtual QString hostsNew() const = 0;
    virtual QString hostsEdit() const = 0;
    virtual QString hostsTabKeys() const = 0;
    virtual QString hostsTabKnown() const = 0;
    virtual QString hostsTabSecrets() const = 0;
    virtual QString keysHeadName() const = 0;
    virtual QString keysHeadKind() const = 0;
    virtual QString keysHeadPassphrase() const = 0;
    virtual QString keysKindToken() const = 0;
    virtual QString keysPassStored() const = 0;
    virtual QString keysPassAsk() const = 0;
    virtual QString keysPassNone() const = 0;
    virtual QString keysTokenUser(const QString &user) const = 0;
    virtual QString keysExport() const = 0;
    virtual QString keysMore() const = 0;
    virtual QString deleteAction() const = 0;
    virtual QString keyDeleteUnused() const = 0;
    virtual QString keyExportBody() const = 0;
    virtual QString keyExportWaiting() const = 0;
    virtual QString keyExportSave() const = 0;
    // The reason is the caller's text, for example the error string of the file that could not be
    // written. The message does not name the file unless the reason does.
    virtual QString fileWriteFailed(const QString &reason) const = 0;
    virtual QString knownDeleteBody() const = 0;
    virtual QString secretsEmptyTitle() const = 0;
    virtual QString secretsEmptyHint() const = 0;
    virtual QString secretsNewSet() const = 0;
    virtual QString secretsHelpVault() const = 0;
    virtual QString secretsHelpRandom() const = 0;
    virtual QString secretsShortWarn() const = 0;
    virtual QString secretsRename() const = 0;
    virtual QString secretsHeadKey() const = 0;
    virtual QString secretsHeadValue() const = 0;
    virtual QString secretsFilledCell() const = 0;
    virtual QString secretsEmptyCell() const = 0;
    virtual QString secretsChange() const = 0;
    virtual QString secretsPut() const = 0;
    virtual QString secretsNoKeys() const = 0;
    virtual QString secretsDeleteKeyBody() const = 0;
    virtual QString secretsDeleteSetBody() const = 0;
    virtual QString secretsSetCreateTitle() const = 0;
    virtual QString secretsSetCreateBody() const = 0;
    virtual QString secretsProjectLabel() const = 0;
    virtual QString secretsProjectHint() const = 0;
    virtual QString secretsEnvLabel() const = 0;
    virtual QString secretsEnvHint() const = 0;
    virtual QString secretsNameHint() const = 0;
    virtual QString secretsCreate() const = 0;
    virtual QString secretsBadIds() const = 0;
    // Says that a set is already there, which `secretsBadIds` does not cover: there the input
    // itself has the wrong form. For a single key inside a set, `secretsKeyExists` takes the key's
    // name.
    virtual QString secretsSetExists() const = 0;
    virtual QString secretsKeyLabel() const = 0;
    virtual QString secretsKeyHint() const = 0;
    virtual QString secretsValueLabel() const = 0;
    virtual QString secretsPaste() const = 0;
    virtual QString secretsReveal() const = 0;
    virtual QString secretsHide() const = 0;
    virtual QString secretsValueHint() const = 0;
    virtual QString secretsPasteNote() const = 0;
    virtual QString secretsBadKey() const = 0;

    // Session view, paste and pane status
    virtual QString paneStatusConnected() const = 0;
    virtual QString paneStatusConnecting() const = 0;
    virtual QString paneStatusBroken() const = 0;
    virtual QString paneStatusEnded() const = 0;
    // The program's name goes in as passed. Without a known name there is nothing sensible to
    // insert, so the caller should pick a text that needs none.
    virtual QString paneRunning(const QString &program) const = 0;
    virtual QString paneTitleThisMachine() const = 0;
    virtual QString paneTitleHost() const = 0;
    virtual QString paneTitleHostGone() const = 0;
    virtual QString pasteBody() const = 0;
    virtual QString pasteConfirm() const = 0;
    virtual QString sessionReconnect() const = 0;
    virtual QString previewSample() const = 0;

    // Host picker and the close and quit guards.
    virtual QString pickerThisMachine() const = 0;
    virtual QString pickerLocalTerminal() const = 0;
    virtual QString pickerNoGroup() const = 0;
    virtual QString closeTitle() const = 0;
    virtual QString closeKeepLine() const = 0;
    virtual QString closeQuitLine() const = 0;
    virtual QString closeNoTrayLine() const = 0;
    virtual QString closeDontAsk() const = 0;
    virtual QString closeKeep() const = 0;
    virtual QString closeQuit() const = 0;
    virtual QString quitTitle() const = 0;
    // Why the app holds the desktop's logout (the desktop's logout dialog shows it).
    virtual QString logoutHoldReason() const = 0;
    // The question before a pane or tab with a running program closes.
    virtual QString closeRunningTitle() const = 0;
    // The question about a running program comes in several forms, depending on what is known: a
    // program, a host, or both. `closeRunningUnnamed` takes neither, which spares the caller from
    // passing an empty name.
    virtual QString closeRunningProgram(const QString &program) const = 0;
    virtual QString closeRunningUnnamed() const = 0;
    virtual QString closeRunningHost(const QString &hostName) const = 0;
    // Program first, then host. The order is easy to get wrong because `closeRunningHost` takes
    // the host alone, and both parameters are strings.
    virtual QString closeRunningHostProgram(const QString &program, const QString &hostName) const = 0;
    virtual QString closeRunningSeveral() const = 0;
    // One entry of a list, with the program and the place it runs in. For a program without a
    // name, the text of `closeRunningSomeProgram` can be passed as the first argument.
    virtual QString closeRunningItem(const QString &program, const QString &where) const = 0;
    virtual QString closeRunningSomeProgram() const = 0;
    virtual QString closeRunningConnection(const QString &hostName) const = 0;
    virtual QString closeRunningConfirm() const = 0;

    // Work board: waiting cards, the active list, the work request dialog and host-key cards
    virtual QString workConfirm() const = 0;
    virtual QString workDetails() const = 0;
    // The work dialog uses this text twice: on the reject button, and as the row label in front of
    // a given reason for rejection. The wording has to work in both places.
    virtual QString workReject() const = 0;
    // Turns down an ask for more time and leaves the work itself running. That is why it is worded
    // apart from `workReject`, which refuses the whole request.
    virtual QString workDecline() const = 0;
    virtual QString workEndNow() const = 0;
    // The work dialog puts these state texts into a chip of one line. The active state is not
    // among them, because its chip shows the remaining minutes through `workActiveLeft`.
    virtual QString workStatePending() const = 0;
    virtual QString workStateRejected() const = 0;
    virtual QString workStateEnded() const = 0;
    // The work dialog sets its row labels in a column 76 wide and on one line, so a longer wording
    // does not wrap there.
    virtual QString workRowHosts() const = 0;
    virtual QString workRowPurpose() const = 0;
    virtual QString workRowSteps() const = 0;
    virtual QString workRowRollback() const = 0;
    // This row appears when the request names an upload folder. Its value is set in the monospaced
    // font, as it is a path.
    virtual QString workRowUpload() const = 0;
    // The same label stands before three kinds of content in the work dialog: the choice of
    // minutes while pending, the running span while active, and a plain total otherwise. It must
    // not promise any one of them.
    virtual QString workRowTime() const = 0;
    virtual QString workTimeNote() const = 0;
    // Passed to the reason field when the work dialog is constructed and not at each rebuild,
    // since the field is kept.
    virtual QString workRejectHint() const = 0;
    virtual QString workActiveHeading() const = 0;
    // `workHosts` gives this name to the host id "local". It stands beside a grade badge like any
    // other host's name, so it should read as a name and not as a sentence.
    virtual QString workThisMachine() const = 0;
    // Marks the length the agent asked for among the choices of a pending request. Asked for 30,
    // the choice uses this for 30 and `workMinutes` for 10, 20, 60 and 120.
    virtual QString workAskedMinutes(qint64 minutes) const = 0;
    virtual QString workMoreReason(const QString &reason) const = 0;
    virtual QString workActiveRow(const QString &aiName, qint64 minutesLeft) const = 0;
    // The number is shown as passed. The work dialog counts its list from zero and passes the
    // index plus one, so the first step is 1, and it joins the results with line breaks.
    virtual QString workStep(qint64 number, const QString &step) const = 0;
    virtual QString hostKeyTrust() const = 0;
    virtual QString hostKeyReject() const = 0;
    virtual QString hostKeyHint() const = 0;

    // Pairing dialog
    virtual QString pairTitle() const = 0;
    virtual QString pairNameLabel() const = 0;
    virtual QString pairExeLabel() const = 0;
    virtual QString pairSigLabel() const = 0;
    virtual QString pairUnknown() const = 0;
    virtual QString pairSigNone() const = 0;
    // An invalid signature is a different finding from none at all, and an ad hoc one is different
    // again: on macOS that is a signature without a signing identity. The person decides on this
    // line, so the cases must stay distinct.
    virtual QString pairSigInvalid() const = 0;
    virtual QString pairSigAdhoc() const = 0;
    virtual QString pairBadSignature() const = 0;
    virtual QString pairAllowBody() const = 0;
    virtual QString pairDeny() const = 0;
    virtual QString pairAllow() const = 0;
    // Three answers are offered: deny, allow, and allow once. This text has to make clear that the
    // permission is not kept, because that is its difference from `pairAllow`.
    virtual QString pairAllowOnce() const = 0;

    // Terminal page without tabs
    virtual QString terminalEmptyTitle() const = 0;
    virtual QString terminalEmptyHint() const = 0;
    virtual QString terminalOpenLocal() const = 0;
    // Log rows and session output
    // The label of a work-log event kind, by its position in the kinds' order; empty past the end.
    virtual QString logTypeLabel(int kind) const = 0;
    virtual QString logsMe() const = 0;
    virtual QString logsAiActor(const QString &aiName) const = 0;
    virtual QString logsOtherMachine() const = 0;
    virtual QString logsNoValue() const = 0;
    virtual QString logsWorkRunning() const = 0;
    virtual QString logsMinutes(qint64 minutes) const = 0;
    // The text is joined in as it is. A quotation mark already inside it is not escaped, so the
    // result is for reading and not for parsing.
    virtual QString logsQuoted(const QString &text) const = 0;
    virtual QString outputSealedNote() const = 0;
    virtual QString outputSecretsNote() const = 0;
    virtual QString outputLoading() const = 0;
    virtual QString outputFindHint() const = 0;
    // A long picker menu's find line, and its answer when nothing holds the typed text.
    virtual QString pickerFindHint() const = 0;
    virtual QString pickerFindNone() const = 0;
    // Belongs to the search in session output. The picker menu and the terminal's find bar have
    // their own answers, `pickerFindNone` and `findNoMatch`.
    virtual QString outputFindNone() const = 0;
    virtual QString outputNoCommands() const = 0;
    virtual QString outputPrunedLimit() const = 0;
    virtual QString outputPrunedAge() const = 0;
    virtual QString outputNoneTitle() const = 0;
    virtual QString outputNoneBody() const = 0;
    virtual QString outputTruncated() const = 0;
    virtual QString outputLive() const = 0;

    // Hosts page, group sidebar, batch and group dialogs
    virtual QString hostsSearchHint() const = 0;
    virtual QString hostsAll() const = 0;
    virtual QString hostsHelp() const = 0;
    virtual QString hostsBadgeEc2() const = 0;
    virtual QString hostsBadgeConflict() const = 0;
    virtual QString hostsBadgeOpen() const = 0;
    virtual QString hostsConnect() const = 0;
    virtual QString hostsMenu() const = 0;
    virtual QString hostDeleteBody() const = 0;
    virtual QString hostBatchNote() const = 0;
    virtual QString groupsNew() const = 0;
    virtual QString groupEditTooltip() const = 0;
    // Stands for a field that a batch edit leaves alone. It has to be distinct from an empty
    // value, because keeping and clearing a field are different edits.
    virtual QString batchKeep() const = 0;
    virtual QString batchPort() const = 0;
    virtual QString batchNoKeys() const = 0;
    virtual QString batchPasswordHint() const = 0;
    virtual QString batchPasswordNote() const = 0;
    virtual QString groupNewTitle() const = 0;
    virtual QString groupEditTitle() const = 0;
    virtual QString groupTop() const = 0;
    virtual QString groupDeleteConfirm() const = 0;

    // Terminal settings page
    virtual QString terminalPreviewLabel() const = 0;

    // SSH login prompts
    virtual QString sshTrustTitle(const QString &hostName) const = 0;
    virtual QString sshTrustBody() const = 0;
    virtual QString sshServerFingerprint() const = 0;
    virtual QString sshTrustConfirm() const = 0;
    virtual QString sshChangedBody() const = 0;
    virtual QString sshChangedWarning() const = 0;
    // Two fingerprints meet on the page for a changed host key: the one stored earlier and the one
    // the server shows now. Their labels are what tells the person which is which, so an exchange
    // would turn the warning around.
    virtual QString sshStoredFingerprint() const = 0;
    virtual QString sshShownFingerprint() const = 0;
    virtual QString sshToKnownHosts() const = 0;
    virtual QString sshMovedTitle() const = 0;
    virtual QString sshMovedRetype() const = 0;
    virtual QString sshMovedSend() const = 0;
    virtual QString sshPasswordWrong() const = 0;
    // Password and passphrase have separate texts for the wrong entry, the hint and the offer to
    // remember. A password goes with an account on the server and a passphrase with a key, so
    // mixing them would send the person looking in the wrong place.
    virtual QString sshPassphraseWrong() const = 0;
    virtual QString sshPasswordHint() const = 0;
    virtual QString sshPassphraseHint() const = 0;
    virtual QString sshRememberPassword() const = 0;
    virtual QString sshRememberPassphrase() const = 0;
    virtual QString sshConnect() const = 0;
    // For keyboard-interactive login, in which an SSH server sends questions of its own. The
    // questions are the server's words and do not come from this catalogue; the title names the
    // host that asks.
    virtual QString sshQuestionsTitle(const QString &hostName) const = 0;
    virtual QString sshQuestionsBody() const = 0;

    // ---- EC2 and SSH openings: why an AWS call failed
    virtual QString awsWhyOffline() const = 0;
    virtual QString awsWhyThrottled() const = 0;
    virtual QString awsWhyInvalidKey() const = 0;
    // AWS checks the time in a signed request and refuses one whose clock is too far off. The cure
    // is to set the machine's clock, not to replace the key, so this needs a text apart from
    // `awsWhyInvalidKey`.
    virtual QString awsWhyClockSkew() const = 0;
    virtual QString awsWhyForbidden() const = 0;

    // Logs page, its date range picker and the work detail dialog
    virtual QString logsThisMachine() const = 0;
    virtual QString logsAll() const = 0;
    virtual QString logsAi() const = 0;
    virtual QString logsMeOtherMachine() const = 0;
    virtual QString logsPageTitle() const = 0;
    virtual QString logsPageSubtitle() const = 0;
    virtual QString logsSearchHint() const = 0;
    virtual QString logsToday() const = 0;
    // The fixed periods take no dates. `logsCustom` leads to a range the person picks, which has
    // texts of its own below.
    virtual QString logsWeek() const = 0;
    virtual QString logsMonth() const = 0;
    virtual QString logsAllTime() const = 0;
    virtual QString logsCustom() const = 0;
    virtual QString logsRefresh() const = 0;
    virtual QString logsHeadTime() const = 0;
    virtual QString logsHeadWho() const = 0;
    virtual QString logsHeadHost() const = 0;
    virtual QString logsHeadWhat() const = 0;
    virtual QString logsHeadResult() const = 0;
    virtual QString logsEmptyTitle() const = 0;
    virtual QString logsEmptyHint() const = 0;
    virtual QString logsNoMatchTitle() const = 0;
    // An empty log and a search without a match have separate pairs of title and hint, because the
    // second can be solved by changing the filter. An unreachable service is a third case and must
    // not look like an empty log.
    virtual QString logsNoMatchHint() const = 0;
    virtual QString logsUnreachableTitle() const = 0;
    virtual QString logsUnreachableHint() const = 0;
    virtual QString logsPrevious() const = 0;
    virtual QString logsNext() const = 0;
    virtual QString logsNoteOtherMacs() const = 0;
    virtual QString logsNoteSecrets() const = 0;
    virtual QString logsRangeTitle() const = 0;
    virtual QString logsRangeHint() const = 0;
    virtual QString logsRangeApply() const = 0;
    virtual QString workDetailPending() const = 0;
    virtual QString workDetailMissingTitle() const = 0;
    virtual QString workDetailMissingBody() const = 0;
    virtual QString workDetailSubtitle() const = 0;
    virtual QString workDetailShowOutput() const = 0;

    // Terminal page panes and session layers
    virtual QString sshLogConnected() const = 0;
    virtual QString sshLogAuthKey() const = 0;
    virtual QString sshLogAuthPassword() const = 0;
    virtual QString sshLogAuthenticated() const = 0;
    virtual QString sshLogShell() const = 0;
    // The seconds are those at the moment of the call. A line that counts on has to be asked for
    // again and replaced.
    virtual QString sshLogWaiting(qint64 seconds) const = 0;
    virtual QString sshLogStoppedHere() const = 0;
    virtual QString sessionUnreachable() const = 0;
    virtual QString sessionHostGone() const = 0;
    // Failures that call for different actions have different texts here: a refused login, a
    // passphrase that failed, a changed host key and one not trusted. Merging the last two would
    // hide that a known server now shows another key.
    virtual QString sessionAuthFailed() const = 0;
    virtual QString sessionPassphraseFailed() const = 0;
    virtual QString sessionHostKeyChanged() const = 0;
    virtual QString sessionHostKeyUntrusted() const = 0;
    virtual QString sessionCancelled() const = 0;
    virtual QString sessionDropped() const = 0;
    virtual QString sessionOpenAndRetry() const = 0;
    virtual QString sessionOpenUnavailable() const = 0;
    virtual QString sessionClosedHint() const = 0;
    virtual QString paneOwnerMe() const = 0;

    // ---- Cloud page, cloud views, tunnel lines, EC2 tab and dialogs
    virtual QString cloudPageTitle() const = 0;
    virtual QString cloudPageSubtitle() const = 0;
    virtual QString cloudTabEc2() const = 0;
    virtual QString cloudTabCloudflare() const = 0;
    virtual QString cloudTabTunnel() const = 0;
    virtual QString cloudTabAccounts() const = 0;
    virtual QString cloudTabComingTitle() const = 0;
    virtual QString cloudTabComingHint() const = 0;
    virtual QString tunnelNone() const = 0;
    virtual QString tunnelPreparing() const = 0;
    virtual QString tunnelStarting() const = 0;
    virtual QString tunnelReconnecting() const = 0;
    // The tunnel problems have one fixed text per cause and carry no detail. A cause that fits
    // none of them is left to `tunnelProblemOther`.
    virtual QString tunnelProblemNotConnected() const = 0;
    virtual QString tunnelProblemNoBinary() const = 0;
    virtual QString tunnelProblemUnauthorized() const = 0;
    virtual QString tunnelProblemForbidden() const = 0;
    virtual QString tunnelProblemOffline() const = 0;
    virtual QString tunnelProblemOther() const = 0;
    virtual QString cfCloudflaredAbout() const = 0;
    virtual QString ec2InfoIntro() const = 0;
    virtual QString ec2InfoUser() const = 0;
    virtual QString ec2InfoUserHelp() const = 0;
    virtual QString ec2InfoPort() const = 0;
    virtual QString ec2InfoPortHelp() const = 0;
    virtual QString ec2InfoKey() const = 0;
    // Says that there is no key to choose from, whereas `ec2InfoKeyNone` is a wording for no key
    // as such. A picker has to know which of the two situations it is in.
    virtual QString ec2InfoNoKeys() const = 0;
    virtual QString ec2InfoKeyNone() const = 0;
    virtual QString ec2InfoKeyHelp() const = 0;
    virtual QString ec2InfoGrade() const = 0;
    virtual QString ec2InfoGradeHelp() const = 0;
    virtual QString ec2InfoSave() const = 0;
    virtual QString ec2InfoSaveConnect() const = 0;
    virtual QString ec2PickGroupTitle() const = 0;
    virtual QString ec2EmptyTitle() const = 0;
    virtual QString ec2EmptyHint() const = 0;
    virtual QString ec2EmptyAction() const = 0;
    virtual QString ec2All() const = 0;
    virtual QString ec2SearchHint() const = 0;
    virtual QString ec2Refresh() const = 0;
    virtual QString ec2NoRegions() const = 0;
    virtual QString ec2Loading() const = 0;
    virtual QString ec2NotFound() const = 0;
    virtual QString ec2NoneInRegions() const = 0;
    virtual QString ec2ColName() const = 0;
    virtual QString ec2ColRegion() const = 0;
    virtual QString ec2ColState() const = 0;
    virtual QString ec2ColType() const = 0;
    virtual QString ec2ColPublicIp() const = 0;
    virtual QString ec2ColGrade() const = 0;
    virtual QString ec2ColKeyPair() const = 0;
    virtual QString ec2ColPort() const = 0;
    virtual QString ec2InHosts() const = 0;
    virtual QString ec2NoPublicIp() const = 0;
    virtual QString ec2NoKeyPair() const = 0;
    virtual QString ec2KeyUnpaired() const = 0;
    // One text per instance state. EC2 also has the state terminated, which has no message in this
    // group, so a caller has to settle that case itself.
    virtual QString ec2StateRunning() const = 0;
    virtual QString ec2StateStopped() const = 0;
    virtual QString ec2StatePending() const = 0;
    virtual QString ec2StateStopping() const = 0;
    virtual QString ec2StateShuttingDown() const = 0;
    virtual QString ec2Connect() const = 0;
    virtual QString ec2OpenIpTip() const = 0;
    virtual QString ec2CloseIpTip() const = 0;
    virtual QString ec2InfoTip() const = 0;
    virtual QString ec2Windows() const = 0;
    virtual QString ec2Ssm() const = 0;
    virtual QString ec2BatchNote() const = 0;
    virtual QString ec2BatchKeyHelp() const = 0;
    virtual QString ec2AlreadyOpen() const = 0;
    // Used where access cannot be opened at all, in contrast to `ec2AlreadyOpen`, where there is
    // nothing left to do. Both explain why an action is missing, so they should name the cause.
    virtual QString ec2CannotOpen() const = 0;
    virtual QString ec2NoteClose() const = 0;
    virtual QString ec2AccountCount(qint64 rows) const = 0;

    // Pane menu, input ownership and the open sessions
    virtual QString paneMenuCopy() const = 0;
    virtual QString paneMenuPaste() const = 0;
    virtual QString paneMenuSelectAll() const = 0;
    virtual QString paneMenuClear() const = 0;
    virtual QString paneMenuTakeOver() const = 0;
    virtual QString paneMenuGiveBack() const = 0;
    // Right and down are the directions in which the new pane appears. The list of shortcuts words
    // the same actions through `shortcutSplitRight` and `shortcutSplitDown`.
    virtual QString paneMenuSplitRight() const = 0;
    virtual QString paneMenuSplitDown() const = 0;
    virtual QString paneMenuClose() const = 0;
    virtual QString inputOwnerMe() const = 0;
    virtual QString inputOwnerTakenOver() const = 0;
    // For an agent whose name is not known. With a name, `inputOwnerAi` is the form to use; an
    // empty string there would leave the mark standing alone.
    virtual QString inputOwnerUnnamedAi() const = 0;
    virtual QString inputTakenOverBanner() const = 0;
    virtual QString inputGiveBackBlocked() const = 0;
    virtual QString stopBannerText() const = 0;
    virtual QString stopBannerResume() const = 0;
    virtual QString openSessionsTitle() const = 0;
    virtual QString openSessionsAdd() const = 0;
    // "◆ {name}"
    virtual QString inputOwnerAi(const QString &aiName) const = 0;
    // "◆ {name} 에게도 보이기", with "✓ " in front while the pane is shown to it
    virtual QString paneMenuShowTo(const QString &aiName, bool shown) const = 0;

    // AI page: connected agents, guide, permissions and rules
    virtual QString aiPageTitle() const = 0;
    virtual QString aiPageSubtitle() const = 0;
    virtual QString aiTabConnected() const = 0;
    virtual QString aiTabGuide() const = 0;
    virtual QString aiTabPermissions() const = 0;
    virtual QString aiTabRules() const = 0;
    virtual QString aiStateConnected() const = 0;
    virtual QString aiStateOffline() const = 0;
    // Marks an agent allowed once, as opposed to a lasting pairing. `aiNotRemembered` and
    // `aiNotPaired` are further texts that should stay in line with what this one says.
    virtual QString aiStateOnce() const = 0;
    virtual QString aiStateDenied() const = 0;
    virtual QString aiStateAsking() const = 0;
    virtual QString aiNotRemembered() const = 0;
    virtual QString aiNotPaired() const = 0;
    virtual QString aiRename() const = 0;
    virtual QString aiDisconnect() const = 0;
    virtual QString aiUnpair() const = 0;
    virtual QString aiUnpairBody() const = 0;
    virtual QString aiRenameTitle() const = 0;
    virtual QString aiRenameHint() const = 0;
    virtual QString aiSave() const = 0;
    virtual QString guideClientCode() const = 0;
    virtual QString guideClientDesktop() const = 0;
    // The guide has two variants, one for each client, and the first two steps differ between
    // them. `guideStepThree` has a single text, so it must hold for both.
    virtual QString guideStepOneCode() const = 0;
    virtual QString guideStepOneDesktop() const = 0;
    virtual QString guideDesktopConfigPath() const = 0;
    virtual QString guideCopy() const = 0;
    virtual QString guideCopied() const = 0;
    virtual QString guideScopeNote() const = 0;
    virtual QString guideStepTwoCode() const = 0;
    virtual QString guideStepTwoDesktop() const = 0;
    virtual QString guideStepThree() const = 0;
    virtual QString guideHelperPath() const = 0;
    virtual QString guideLocalOnly() const = 0;
    virtual QString permHeadGrade() const = 0;
    virtual QString permHeadOpen() const = 0;
    virtual QString permHeadRead() const = 0;
    virtual QString permHeadInput() const = 0;
    virtual QString permAllowed() const = 0;
    // Stands for a right that exists during approved work and not otherwise. It lies between
    // allowed and denied, so wording it like `permAllowed` would promise too much.
    virtual QString permWorkOnly() const = 0;
    virtual QString permNoteReadOnly() const = 0;
    virtual QString permNoteHistory() const = 0;
    virtual QString permNoteAiAccount() const = 0;
    virtual QString permThisMachine() const = 0;
    virtual QString permThisMachineNote() const = 0;
    virtual QString permWorkDefault() const = 0;
    virtual QString permWorkDefaultNote() const = 0;
    virtual QString rulesIntro() const = 0;
    virtual QString rulesSaved() const = 0;
    virtual QString rulesDefaultState() const = 0;
    virtual QString rulesCustomState() const = 0;
    virtual QString rulesReset() const = 0;

    // ---- Agents' session tools
    // What the work log keeps of text an agent typed at a hidden prompt: only its length.
    virtual QString aiHiddenInput(qint64 length) const = 0;

    // Terminal tab strip
    virtual QString tabAiOpened() const = 0;
    virtual QString tabNews() const = 0;
    virtual QString tabAiTyping() const = 0;
    virtual QString tabClose() const = 0;
    virtual QString tabAiPanelToggle() const = 0;
    // "이름 바꾸기 · {name}": the rename field's accessible name
    virtual QString tabRenameField(const QString &name) const = 0;
    // The progress bar of a program in the tab's panes, read by accessibility: "진행률 {percent}%",
    // "진행 중" without a value, "오류 · 진행률 {percent}%", "일시 정지 · 진행률 {percent}%".
    virtual QString tabProgress(int percent) const = 0;
    virtual QString tabProgressBusy() const = 0;
    // The percentage is written as passed. A program in the terminal reports it, so the caller has
    // to bring it into the range from 0 to 100 first.
    virtual QString tabProgressError(int percent) const = 0;
    virtual QString tabProgressPaused(int percent) const = 0;

    // Terminal find bar and shortcuts.
    virtual QString findNoMatch() const = 0;
    virtual QString findPreviousTip() const = 0;
    virtual QString findNextTip() const = 0;
    virtual QString findCaseTip() const = 0;
    virtual QString findCloseTip() const = 0;
    virtual QString shortcutsSuperNote() const = 0;
    virtual QString shortcutPickHost() const = 0;
    virtual QString shortcutClosePane() const = 0;
    virtual QString shortcutSplitRight() const = 0;
    virtual QString shortcutSplitDown() const = 0;
    virtual QString shortcutTabTurn() const = 0;
    virtual QString shortcutTabNumber() const = 0;
    virtual QString shortcutMovePane() const = 0;
    virtual QString shortcutFontSize() const = 0;
    virtual QString shortcutFontReset() const = 0;
    virtual QString shortcutFind() const = 0;
    virtual QString shortcutCopy() const = 0;
    virtual QString shortcutPaste() const = 0;
    virtual QString shortcutSelectAll() const = 0;
    virtual QString shortcutClear() const = 0;
    virtual QString shortcutStopAll() const = 0;
    virtual QString shortcutTakeOver() const = 0;
    // Apart from `shortcutTabTurn`, so a shortcut list can hold two entries for turning through
    // the tabs. Each needs a wording that tells it from the other.
    virtual QString shortcutTabTurnCtrl() const = 0;
    virtual QString shortcutScrollback() const = 0;

    // ---- Cloudflare zones tab: zone list, DNS records, cache and security views
    virtual QString cfZonesEmptyTitle() const = 0;
    virtual QString cfZonesEmptyHint() const = 0;
    virtual QString cfZonesEmptyAction() const = 0;
    virtual QString cfZonesReading() const = 0;
    virtual QString cfZonesNone() const = 0;
    virtual QString cfZonePending() const = 0;
    virtual QString cfZonesPick() const = 0;
    virtual QString cfZoneTabDns() const = 0;
    virtual QString cfZoneTabCache() const = 0;
    virtual QString cfZoneTabSecurity() const = 0;
    virtual QString cfWhyOffline() const = 0;
    virtual QString cfWhyForbidden() const = 0;
    // The detail is the service's answer and may be in another language. The other causes in this
    // group are fixed texts, so this one serves where the service has said more than they can.
    virtual QString cfWhyRefused(const QString &detail) const = 0;
    virtual QString ttlAuto() const = 0;
    // These three convert nothing, so the caller picks the unit that divides evenly: 7200 seconds
    // is `ttlHours(2)`, while 5400 seconds is one and a half hours and needs `ttlMinutes(90)`.
    virtual QString ttlMinutes(qint64 n) const = 0;
    virtual QString ttlHours(qint64 n) const = 0;
    virtual QString ttlDays(qint64 n) const = 0;
    virtual QString cfDnsSearchHint() const = 0;
    virtual QString cfDnsRefresh() const = 0;
    virtual QString cfDnsAdd() const = 0;
    virtual QString cfDnsLoading() const = 0;
    virtual QString cfDnsNone() const = 0;
    virtual QString cfDnsNotFound() const = 0;
    virtual QString cfDnsColType() const = 0;
    virtual QString cfDnsColName() const = 0;
    virtual QString cfDnsColContent() const = 0;
    virtual QString cfDnsColProxy() const = 0;
    virtual QString cfDnsColTtl() const = 0;
    virtual QString cfDnsColMemo() const = 0;
    virtual QString cfDnsProxyOn() const = 0;
    virtual QString cfDnsProxyOff() const = 0;
    virtual QString cfDnsLocked() const = 0;
    // The tip that goes with `cfDnsLocked`. A locked record offers no editing, so this is the
    // place where the person learns why.
    virtual QString cfDnsLockedTip() const = 0;
    virtual QString cfDnsEdit() const = 0;
    virtual QString cfDelete() const = 0;
    virtual QString cfSave() const = 0;
    virtual QString cfDnsDashboardHint() const = 0;
    virtual QString cfDnsDeleteTitle(const QString &name, const QString &type) const = 0;
    virtual QString cfDnsDeleteBody() const = 0;
    virtual QString cfDnsDialogNew() const = 0;
    virtual QString cfDnsDialogEdit() const = 0;
    virtual QString cfDnsNameHelp(const QString &zone) const = 0;
    // What a record's content means depends on its type: an IPv4 address for A, an IPv6 address
    // for AAAA, a host name for CNAME, MX and NS. The label therefore has to follow when the type
    // changes.
    virtual QString cfDnsContentA() const = 0;
    virtual QString cfDnsContentAaaa() const = 0;
    virtual QString cfDnsContentCname() const = 0;
    virtual QString cfDnsContentMx() const = 0;
    virtual QString cfDnsContentNs() const = 0;
    virtual QString cfDnsContentOther() const = 0;
    // The label of the rejected field is passed in, so the texts of the content labels above can
    // be used as they are. They should then read well inside a sentence too.
    virtual QString cfBadForm(const QString &label) const = 0;
    // A priority belongs to MX records, where the lower number is tried first. The label is of no
    // use for a type such as A or CNAME.
    virtual QString cfDnsFieldPriority() const = 0;
    virtual QString cfDnsProxySwitch() const = 0;
    virtual QString cfDnsProxyHelp() const = 0;
    virtual QString cfCachePurgeAllTitle() const = 0;
    virtual QString cfCachePurgeAllText(const QString &zone) const = 0;
    virtual QString cfCachePurgeAllButton() const = 0;
    virtual QString cfCacheHostsTitle() const = 0;
    virtual QString cfCacheHostsText() const = 0;
    virtual QString cfCacheHostsButton() const = 0;
    virtual QString cfCacheNoHosts() const = 0;
    virtual QString cfCacheLimit() const = 0;
    virtual QString cfCacheWait(qint64 n) const = 0;
    virtual QString cfCachePurgeAllAsk(const QString &zone) const = 0;
    // Asks about a number of hosts, while `cfCachePurgeAllAsk` names the whole zone. The two
    // purges differ greatly in reach, so their questions must not be mistaken for one another.
    virtual QString cfCachePurgeHostsAsk(qint64 n) const = 0;
    virtual QString cfCachePurgeBody() const = 0;
    virtual QString cfCacheDone() const = 0;
    virtual QString cfCacheForbidden() const = 0;
    virtual QString cfLevelOff() const = 0;
    virtual QString cfLevelEssentiallyOff() const = 0;
    virtual QString cfLevelLow() const = 0;
    virtual QString cfLevelMedium() const = 0;
    virtual QString cfLevelHigh() const = 0;
    virtual QString cfLevelUnderAttack() const = 0;
    virtual QString cfAttackTitle() const = 0;
    // Takes a level's shown name, as the `cfLevel` messages above return it. `secAttackHelp` calls
    // the same kind of parameter the previous level.
    virtual QString cfAttackText(const QString &level) const = 0;
    virtual QString cfAttackNotEditable() const = 0;
    virtual QString cfAttackAsk(const QString &zone) const = 0;
    virtual QString cfAttackAskBody() const = 0;
    virtual QString cfAttackOn() const = 0;
    virtual QString cfWhyZoneSettings() const = 0;
    virtual QString cfWhyFirewall() const = 0;
    virtual QString cfRulesTitle() const = 0;
    virtual QString cfRulesAdd() const = 0;
    virtual QString cfRulesNone() const = 0;
    virtual QString cfRulesColMode() const = 0;
    virtual QString cfRulesColTarget() const = 0;
    virtual QString cfRuleAccount() const = 0;
    virtual QString cfRuleBlock() const = 0;
    virtual QString cfRuleAllow() const = 0;
    // Two challenges are distinguished, one solved by JavaScript in the browser and a general one.
    // Both sit between blocking and allowing, so the label has to keep all four modes apart.
    virtual QString cfRuleJsChallenge() const = 0;
    virtual QString cfRuleChallenge() const = 0;
    virtual QString cfRulesAllowNote() const = 0;
    virtual QString cfRuleDeleteAsk(const QString &value) const = 0;
    virtual QString cfRuleDialogTitle() const = 0;
    virtual QString cfRuleFieldIp() const = 0;
    virtual QString cfRuleIpHelp() const = 0;
    // An allow rule has a question of its own, apart from the one for deleting a rule. The value
    // is shown as typed, so a mistyped address can still be noticed here.
    virtual QString cfRuleAllowAsk(const QString &value) const = 0;
    virtual QString cfRuleAllowBody() const = 0;

    // Request boards and the menu-bar menu
    virtual QString requestReject() const = 0;
    virtual QString requestSending() const = 0;
    virtual QString tunnelCardOn() const = 0;
    virtual QString tunnelCardOff() const = 0;
    virtual QString tunnelCardOffNote() const = 0;
    virtual QString tunnelCardOnNote() const = 0;
    virtual QString dnsCardCreate() const = 0;
    // Create, update and delete are three fixed labels for one card. The card has to choose by the
    // kind of change, because the record line passed to `dnsCardAfter` does not say which it is.
    virtual QString dnsCardUpdate() const = 0;
    virtual QString dnsCardDelete() const = 0;
    virtual QString dnsCardNote() const = 0;
    virtual QString dnsCardConfirm() const = 0;
    virtual QString portCardOpen() const = 0;
    virtual QString portCardOpening() const = 0;
    virtual QString portCardNote() const = 0;
    virtual QString portCardNoGroup() const = 0;
    virtual QString menuBarHeaderTrouble() const = 0;
    // For a menu without active previews. `menuBarHeaderOn` would write the figure 0 in that case.
    virtual QString menuBarHeaderNone() const = 0;
    virtual QString menuBarHeaderUnlinked() const = 0;
    virtual QString menuBarConnect() const = 0;
    virtual QString menuBarCopy() const = 0;
    virtual QString menuBarAllOff() const = 0;
    virtual QString menuBarOpenTunnel() const = 0;
    // "EC2 · " and the region's name, or "EC2" without one
    virtual QString portCardWhere(const QString &regionName) const = 0;
    // "앞" or "새", two spaces, then the record line
    virtual QString dnsCardBefore(const QString &line) const = 0;
    // The line arrives finished. A new record has nothing before it and a deleted one nothing
    // after it, so an update is the case where both lines make sense together.
    virtual QString dnsCardAfter(const QString &line) const = 0;

    // ---- Previews tab
    virtual QString previewStateOff() const = 0;
    virtual QString previewStateWorking() const = 0;
    virtual QString previewStateOn() const = 0;
    // The preview is on but nothing answers on its local port, which is a different fault from a
    // tunnel that is down. `previewStatePortSilentHelp` takes the port and can tell the person
    // where to look.
    virtual QString previewStatePortSilent() const = 0;
    virtual QString previewStateTunnelDown() const = 0;
    virtual QString previewProblemForeign() const = 0;
    virtual QString previewProblemDuplicate() const = 0;
    virtual QString previewsConnectTitle() const = 0;
    virtual QString previewsConnectHint() const = 0;
    virtual QString previewsConnect() const = 0;
    virtual QString previewsThisMachine() const = 0;
    virtual QString previewsCreate() const = 0;
    virtual QString previewsEmptyTitle() const = 0;
    virtual QString previewsEmptyHint() const = 0;
    virtual QString previewsNoteSwitch() const = 0;
    virtual QString previewsNoteRoot() const = 0;
    virtual QString previewsNoteForeign() const = 0;
    virtual QString previewCopy() const = 0;
    virtual QString previewOpen() const = 0;
    virtual QString previewCopied() const = 0;
    virtual QString previewEdit() const = 0;
    virtual QString previewDeleteTitle() const = 0;
    virtual QString previewDialogNew() const = 0;
    virtual QString previewDialogEdit() const = 0;
    virtual QString previewNameLabel() const = 0;
    virtual QString previewNameHint() const = 0;
    // States the rule for names in words. The check in the program is separate from this sentence,
    // so a change to the allowed characters or length has to be made in both.
    virtual QString previewNameRule() const = 0;
    virtual QString previewPortLabel() const = 0;
    virtual QString previewPortHint() const = 0;
    virtual QString previewListening() const = 0;
    virtual QString previewAdvanced() const = 0;
    virtual QString previewHostHeader() const = 0;
    virtual QString previewHostHeaderHelp() const = 0;
    virtual QString previewHttps() const = 0;
    virtual QString previewHttpsHelp() const = 0;
    // Creates a preview and switches it on in one action, unlike `previewSave`. Since that makes
    // something reachable from outside, the label has to say so.
    virtual QString previewCreateOn() const = 0;
    virtual QString previewSave() const = 0;
    virtual QString previewPublicTitle() const = 0;
    virtual QString previewDontAsk() const = 0;
    virtual QString previewTurnOn() const = 0;

    // ---- Cloudflare account section and guide
    virtual QString cfaTitle() const = 0;
    virtual QString cfaAdd() const = 0;
    virtual QString cfaNone() const = 0;
    virtual QString cfaOneTunnel() const = 0;
    virtual QString cfaTunnelPill() const = 0;
    virtual QString cfaBack() const = 0;
    virtual QString cfaRecheck() const = 0;
    virtual QString cfaRename() const = 0;
    virtual QString cfaToken() const = 0;
    virtual QString cfaReplace() const = 0;
    virtual QString cfaHowAgain() const = 0;
    virtual QString cfaAccount() const = 0;
    virtual QString cfaZones() const = 0;
    virtual QString cfaPending() const = 0;
    virtual QString cfaPendingNote() const = 0;
    virtual QString cfaPerms() const = 0;
    virtual QString cfaAskFirstUse() const = 0;
    virtual QString cfaPermsNote() const = 0;
    virtual QString cfaProgram() const = 0;
    virtual QString cfaThisMachine() const = 0;
    virtual QString cfaMakeTunnel() const = 0;
    virtual QString cfaRemove() const = 0;
    // Explains why a tunnel's account cannot be changed or removed just then. It takes no name, so
    // it has to be shown beside the account it is about.
    virtual QString cfaTunnelLocked() const = 0;
    virtual QString cfaRemoveNote() const = 0;
    virtual QString cfaRenameTitle() const = 0;
    virtual QString cfaRenameHint() const = 0;
    virtual QString cfaSave() const = 0;
    virtual QString cfaRemoveTunnelBody() const = 0;
    virtual QString cfaRemoveBody() const = 0;
    virtual QString cfaDisconnect() const = 0;
    // One purpose for each permission, so the person can see what a missing one costs. A
    // permission the app newly asks for needs a line here and a place in the guide that lists
    // them.
    virtual QString cfaUseZoneRead() const = 0;
    virtual QString cfaUseTunnel() const = 0;
    virtual QString cfaUseDns() const = 0;
    virtual QString cfaUseZoneSettings() const = 0;
    virtual QString cfaUseCachePurge() const = 0;
    virtual QString cfaUseFirewall() const = 0;
    virtual QString cfaUseAnalytics() const = 0;
    // The step titles count from zero, and so do the texts inside the steps: `cfaS0Intro` belongs
    // to `cfaStep0` and `cfaS7Intro` to `cfaStep7`. Inserting a step in the middle means
    // renumbering both sets together.
    virtual QString cfaStep0() const = 0;
    virtual QString cfaStep1() const = 0;
    virtual QString cfaStep2() const = 0;
    virtual QString cfaStep3() const = 0;
    virtual QString cfaStep4() const = 0;
    virtual QString cfaStep5() const = 0;
    virtual QString cfaStep6() const = 0;
    virtual QString cfaStep7() const = 0;
    virtual QString cfaPrev() const = 0;
    virtual QString cfaNext() const = 0;
    virtual QString cfaHaveToken() const = 0;
    virtual QString cfaS0Intro() const = 0;
    virtual QString cfaS0Account() const = 0;
    virtual QString cfaS0SignUp() const = 0;
    virtual QString cfaS0Domain() const = 0;
    virtual QString cfaS0DomainHow() const = 0;
    virtual QString cfaS0Token() const = 0;
    virtual QString cfaS1Intro() const = 0;
    virtual QString cfaS1Open() const = 0;
    virtual QString cfaS1Then() const = 0;
    virtual QString cfaS1Warn() const = 0;
    virtual QString cfaS2Intro() const = 0;
    virtual QString cfaS3Intro() const = 0;
    // Seven lines with a method each. They have no common index, so adding a line needs a new
    // method and a change where the guide puts them together.
    virtual QString cfaS3Line1() const = 0;
    virtual QString cfaS3Line2() const = 0;
    virtual QString cfaS3Line3() const = 0;
    virtual QString cfaS3Line4() const = 0;
    virtual QString cfaS3Line5() const = 0;
    virtual QString cfaS3Line6() const = 0;
    virtual QString cfaS3Line7() const = 0;
    virtual QString cfaS3Note() const = 0;
    virtual QString cfaS4Intro() const = 0;
    virtual QString cfaS4Warn() const = 0;
    virtual QString cfaS5Intro() const = 0;
    virtual QString cfaS5Note() const = 0;
    virtual QString cfaS6Intro() const = 0;
    virtual QString cfaS6Why() const = 0;
    virtual QString cfaS6Then() const = 0;
    virtual QString cfaS7Intro() const = 0;
    virtual QString cfaS7Warn() const = 0;
    virtual QString cfaS7After() const = 0;
    virtual QString cfaPaste() const = 0;
    virtual QString cfaCheck() const = 0;
    virtual QString cfaOffline() const = 0;
    // A token can be refused, expired or disabled, and each has its own text because the cure
    // differs. Being offline is kept apart from them, as it says nothing about the token.
    virtual QString cfaUnauthorized() const = 0;
    virtual QString cfaExpired() const = 0;
    virtual QString cfaDisabled() const = 0;
    virtual QString cfaManyAccounts() const = 0;
    virtual QString cfaNoAccount() const = 0;
    // The token works but may not read zones, whereas `cfaNoZones` is for an account that has
    // none. The first is solved by changing the token, the second by adding a domain.
    virtual QString cfaNoZoneRead() const = 0;
    virtual QString cfaNoZones() const = 0;
    virtual QString cfaFixHint() const = 0;

    // Dashboard page
    virtual QString dashTitle() const = 0;
    virtual QString dashSubtitle() const = 0;
    virtual QString dashNoteZonesOnly() const = 0;
    virtual QString dashNoteEvery() const = 0;
    virtual QString dashNoteTap() const = 0;
    virtual QString dashConnectTitle() const = 0;
    virtual QString dashConnectHint() const = 0;
    virtual QString dashAllAccounts() const = 0;
    // The periods are fixed labels from a day to a year. They carry no dates, so a single chosen
    // day needs `dashDayButton` and its picker instead.
    virtual QString dashPeriodDay() const = 0;
    virtual QString dashPeriodWeek() const = 0;
    virtual QString dashPeriodMonth() const = 0;
    virtual QString dashPeriodQuarter() const = 0;
    virtual QString dashPeriodYear() const = 0;
    virtual QString dashDayButton() const = 0;
    virtual QString dashDayTip() const = 0;
    virtual QString dashRefreshNow() const = 0;
    virtual QString dashLoadingZones() const = 0;
    virtual QString dashNoZones() const = 0;
    virtual QString dashForbidden() const = 0;
    // Here the plan does not offer the data, while `dashForbidden` is about a missing permission.
    // Another token would help with the second and not with the first.
    virtual QString dashPlanLacks() const = 0;
    virtual QString dashWaiting() const = 0;
    virtual QString dashDayTotal() const = 0;
    virtual QString dashRequestsHourly() const = 0;
    virtual QString dashRequestsDaily() const = 0;
    virtual QString dashRequests() const = 0;
    virtual QString dashCacheRatio() const = 0;
    virtual QString dashTraffic() const = 0;
    virtual QString dashThreats() const = 0;
    // Labels for classes of HTTP status: 4xx are errors laid to the request and 5xx errors laid to
    // the server. They must not be exchanged, since they point to different sides of the
    // connection.
    virtual QString dash4xx() const = 0;
    virtual QString dash5xx() const = 0;
    virtual QString dashPickDayTitle() const = 0;
    virtual QString dashPickDayOk() const = 0;

    // ---- AWS account views and the accounts tab
    virtual QString awsSectionTitle() const = 0;
    virtual QString awsImport() const = 0;
    virtual QString awsAdd() const = 0;
    virtual QString awsNone() const = 0;
    virtual QString awsNoRegionChosen() const = 0;
    // The count is of permissions that were granted. A total in the sentence would be fixed text,
    // which has to grow whenever an `awsUse` line below is added.
    virtual QString awsPermsCount(qint64 granted) const = 0;
    virtual QString awsKeyLabel() const = 0;
    virtual QString awsAccountIdLabel() const = 0;
    virtual QString awsUserLabel() const = 0;
    virtual QString awsRegionsLabel() const = 0;
    virtual QString awsPickRegions() const = 0;
    virtual QString awsRegionsNote() const = 0;
    virtual QString awsUseDescribeInstances() const = 0;
    virtual QString awsUseDescribeRegions() const = 0;
    virtual QString awsUseDescribeGroups() const = 0;
    virtual QString awsUseDescribeRules() const = 0;
    // Authorising and revoking are the two calls that change a security group; the four above
    // read. A key without this pair can still list instances but cannot open or close access.
    virtual QString awsUseAuthorize() const = 0;
    virtual QString awsUseRevoke() const = 0;
    virtual QString awsPermFirstUse() const = 0;
    virtual QString awsPermsNote() const = 0;
    virtual QString awsRemoveNote() const = 0;
    virtual QString awsRemoveBody() const = 0;
    virtual QString awsRenameHint() const = 0;
    virtual QString awsStep0() const = 0;
    virtual QString awsStep1() const = 0;
    virtual QString awsStep2() const = 0;
    virtual QString awsStep3() const = 0;
    virtual QString awsHaveKey() const = 0;
    virtual QString awsS0Intro() const = 0;
    virtual QString awsS0Open() const = 0;
    virtual QString awsS0Note() const = 0;
    virtual QString awsS1Intro() const = 0;
    virtual QString awsS1Note() const = 0;
    virtual QString awsCopyPolicy() const = 0;
    virtual QString awsPolicyCopied() const = 0;
    virtual QString awsS2Intro() const = 0;
    virtual QString awsS2Warn() const = 0;
    virtual QString awsS3Intro() const = 0;
    virtual QString awsS3Note() const = 0;
    virtual QString awsKeyIdHint() const = 0;
    virtual QString awsSecretHint() const = 0;
    virtual QString awsKeyInvalid() const = 0;
    // Worded for the moment a key is entered. `awsWhyClockSkew` explains the same cause for a
    // later call, so the advice in the two should agree.
    virtual QString awsKeyClockSkew() const = 0;
    virtual QString awsNoListPermission() const = 0;
    virtual QString awsSeePolicyStep() const = 0;
    virtual QString awsRegionPickerTitle() const = 0;
    virtual QString awsNoProfiles() const = 0;
    virtual QString awsProfileSso() const = 0;
    virtual QString awsProfileNoKey() const = 0;
    // Temporary credentials in AWS expire, so a profile that holds them is told apart from one
    // using single sign-on and from one with no key at all.
    virtual QString awsProfileTemporary() const = 0;
    virtual QString awsProfilesNote() const = 0;
    virtual QString accountsVaultClosed() const = 0;
    virtual QString accountsIntro() const = 0;
    virtual QString accountsRecheckAll() const = 0;
    virtual QString accountsFootnote() const = 0;
    virtual QString sshImportAction() const = 0;
    virtual QString sshImportTitle() const = 0;
    virtual QString sshImportReading() const = 0;
    // The path is shown as passed, so the caller decides between the full path and a shortened
    // form. It covers a file that is not there; `sshImportNone` covers one without usable entries.
    virtual QString sshImportMissing(const QString &path) const = 0;
    virtual QString sshImportNone() const = 0;
    // The total comes first and the ready ones second: 12 entries of which 9 can be imported is
    // `sshImportSummary(12, 9)`. `sshImportProgress` has the opposite order, so the two calls
    // should not be written from one pattern.
    virtual QString sshImportSummary(qint64 total, qint64 ready) const = 0;
    virtual QString sshImportNote() const = 0;
    virtual QString sshImportPresent() const = 0;
    virtual QString sshImportViaProxy() const = 0;
    virtual QString sshImportKey(const QString &keyName) const = 0;
    // Used for a key the import would add, in contrast to `sshImportKey`. Both take the key's name
    // and not its contents or path.
    virtual QString sshImportNewKey(const QString &keyName) const = 0;
    virtual QString sshImportPassword() const = 0;
    virtual QString sshImportKeyUnreadable() const = 0;
    virtual QString sshImportAll() const = 0;
    virtual QString sshImportApply(qint64 count) const = 0;
    // The finished entries come first, then the number to import: after 4 of 9 the arguments are 4
    // and 9. The count is the one given to `sshImportApply`, not the total found in the file.
    virtual QString sshImportProgress(qint64 done, qint64 count) const = 0;

private:
    // Private, with a getter that returns a const reference, so an implementation passes the name
    // up through the constructor and cannot change it later.
    QString m_localeName;
};

// A catalogue was asked for in a language that has none.
class UnsupportedLocaleError : public std::invalid_argument
{
public:
    // Builds the message and keeps the locale's name as well, so a handler need not cut it out of
    // the message. As a `std::invalid_argument` it is also a `std::logic_error`, the type `of`
    // throws, so a handler for that type catches both.
    explicit UnsupportedLocaleError(const QLocale &locale);
    // The reference lives as long as the exception object; a handler that keeps the name longer
    // has to copy it.
    const QString &localeName() const { return m_localeName; }

private:
    // The full name and not just the language, such as en_US, so the report shows which locale was
    // asked for.
    QString m_localeName;
};

// A new catalogue for `locale`: the Korean one when the locale's language is Korean (region and
// script do not count); throws UnsupportedLocaleError naming the locale for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);

// The catalogue's loader as the root view's localisation asks for it.
class AppLocalizationsDelegate
{
public:
    // True exactly when the locale's language is one of `AppLocalizations::supportedLanguages()`.
    static bool isSupported(const QLocale &locale);
    // `lookupAppLocalizations(locale)`, available at once.
    static std::unique_ptr<AppLocalizations> load(const QLocale &locale) { return lookupAppLocalizations(locale); }
    // The locale is fixed, so a catalogue never needs reloading.
    static bool shouldReload(const AppLocalizationsDelegate &) { return false; }
};

} // namespace vt
