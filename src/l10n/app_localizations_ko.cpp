#include "l10n/app_localizations_ko.h"

#include <QLocale>
#include <QStringBuilder>

#include <iterator>

namespace vt {

namespace {

// Integers are plain digits with a leading "-" when negative, never grouped.
QString num(qint64 n)
{
    return QString::number(n);
}

// Thousands grouped with the Korean locale's decimal pattern: 10000 -> "10,000".
QString grouped(qint64 n)
{
    QLocale ko(QLocale::Korean, QLocale::SouthKorea);
    ko.setNumberOptions(QLocale::DefaultNumberOptions);
    return ko.toString(n);
}

} // namespace

// Notifications and waiting cards

QString AppLocalizationsKo::changedTitle(const QString &hostName) const
{
    return hostName % QStringLiteral(" — 서버 지문이 바뀌었어요");
}

QString AppLocalizationsKo::dnsCardTitle(const QString &aiName) const
{
    return QStringLiteral("DNS 바꾸기 · ") % aiName;
}

QString AppLocalizationsKo::hostKeyCardBody(const QString &hostName, const QString &gitHost) const
{
    return hostName % QStringLiteral(" 가 ") % gitHost % QStringLiteral(" 를 처음 봐요");
}

QString AppLocalizationsKo::hostKeyCardTitle(const QString &aiName) const
{
    return QStringLiteral("저장소 서버 지문 · ") % aiName;
}

QString AppLocalizationsKo::notifyEndingTitle(const QString &aiName, qint64 minutes) const
{
    return QStringLiteral("◆ ") % aiName
                          % QStringLiteral(" 의 작업 모드가 ") % num(minutes) % QStringLiteral("분 남았어요");
}

QString AppLocalizationsKo::notifyPersonHostKey(const QString &hostName) const
{
    return hostName % QStringLiteral(" — 처음 보는 서버 지문을 확인해 주세요");
}

QString AppLocalizationsKo::notifyPersonSecret(const QString &hostName) const
{
    return hostName % QStringLiteral(" — 비밀번호를 넣어 주세요");
}

QString AppLocalizationsKo::notifyPersonTitle(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName % QStringLiteral(" 가 연 세션에 사람이 필요해요");
}

QString AppLocalizationsKo::portCardBody(const QString &hostName, qint64 port) const
{
    return hostName % QStringLiteral(" — ") % num(port) % QStringLiteral("번이 닫혀 있어 접속하지 못했어요");
}

QString AppLocalizationsKo::portCardTitle(const QString &agentName) const
{
    return QStringLiteral("포트가 닫혀 있어요 · ") % agentName;
}

QString AppLocalizationsKo::tunnelCardOffTitle(const QString &aiName) const
{
    return QStringLiteral("터널 끄기 · ") % aiName;
}

QString AppLocalizationsKo::tunnelCardOnTitle(const QString &aiName) const
{
    return QStringLiteral("터널 켜기 · ") % aiName;
}

QString AppLocalizationsKo::tunnelCardPort(qint64 port) const
{
    return QStringLiteral("이 기기 :") % num(port);
}

QString AppLocalizationsKo::workNotifyMoreTitle(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName % QStringLiteral(" 가 시간을 더 달래요");
}

QString AppLocalizationsKo::workNotifyTitle(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName % QStringLiteral(" 가 작업 신청을 올렸어요");
}

// Menu-bar status item

QString AppLocalizationsKo::menuBarHeaderOn(qint64 previewsOn) const
{
    return QStringLiteral("터널 — 켜진 터널링 ") % num(previewsOn);
}

QString AppLocalizationsKo::menuBarTooltip(qint64 previewsOn) const
{
    return QStringLiteral("Velmar 터미널 — 켜진 터널링 ") % num(previewsOn);
}

// Shell status: right rail, AI area, sync badge

QString AppLocalizationsKo::statusAiCount(qint64 agents) const
{
    return QStringLiteral("AI ") % num(agents);
}

QString AppLocalizationsKo::statusSynced(const QString &time) const
{
    return QStringLiteral("동기화됨 · ") % time;
}

QString AppLocalizationsKo::statusTunnelTip(qint64 previewsOn) const
{
    return QStringLiteral("켜진 터널링 ") % num(previewsOn) % QStringLiteral("개 — 누르면 터널");
}

QString AppLocalizationsKo::statusWaiting(qint64 waiting) const
{
    return QStringLiteral("확인 대기 ") % num(waiting);
}

QString AppLocalizationsKo::statusWorkModes(qint64 workModes, qint64 minutes) const
{
    return QStringLiteral("작업 모드 ") % num(workModes) % QStringLiteral(" · ") % num(minutes) % QStringLiteral("분");
}

QString AppLocalizationsKo::syncConflicts(qint64 conflicts) const
{
    return QStringLiteral("충돌 ") % num(conflicts);
}

QString AppLocalizationsKo::syncOfflineSince(const QString &time) const
{
    return QStringLiteral("끊김 · 다시 시도 중 · 마지막 ") % time;
}

QString AppLocalizationsKo::syncPending(qint64 pending) const
{
    return QStringLiteral("올릴 것 ") % num(pending);
}

// Work requests

QString AppLocalizationsKo::workActiveLeft(qint64 minutesLeft) const
{
    return QStringLiteral("작업 모드 · ") % num(minutesLeft) % QStringLiteral("분 남음");
}

QString AppLocalizationsKo::workApproveFor(qint64 minutes) const
{
    return num(minutes) % QStringLiteral("분 동안 확인");
}

QString AppLocalizationsKo::workCardMeta(qint64 steps, qint64 minutes) const
{
    return QStringLiteral("단계 ") % num(steps) % QStringLiteral(" · ") % num(minutes) % QStringLiteral("분");
}

QString AppLocalizationsKo::workCardTitle(const QString &aiName) const
{
    return QStringLiteral("작업 신청 · ") % aiName;
}

QString AppLocalizationsKo::workDialogTitle(const QString &aiName) const
{
    return QStringLiteral("작업 신청 · ◆ ") % aiName;
}

QString AppLocalizationsKo::workExtendBy(qint64 minutes) const
{
    return num(minutes) % QStringLiteral("분 늘리기");
}

QString AppLocalizationsKo::workMinutes(qint64 minutes) const
{
    return num(minutes) % QStringLiteral("분");
}

QString AppLocalizationsKo::workMoreAsked(qint64 minutes, const QString &reason) const
{
    return num(minutes) % QStringLiteral("분 더 요청 — ") % reason;
}

QString AppLocalizationsKo::workMoreTitle(const QString &aiName, qint64 minutes) const
{
    return aiName % QStringLiteral(" 가 ") % num(minutes) % QStringLiteral("분 더 요청해요");
}

QString AppLocalizationsKo::workResult(const QString &report) const
{
    return QStringLiteral("결과 보고: ") % report;
}

QString AppLocalizationsKo::workRunning(const QString &start, const QString &end, qint64 minutesLeft) const
{
    return start % QStringLiteral(" ~ ") % end % QStringLiteral(" · ") % num(minutesLeft) % QStringLiteral("분 남음");
}

QString AppLocalizationsKo::workTabLeft(qint64 minutes) const
{
    return num(minutes) % QStringLiteral("분");
}

// AI page and pairing

QString AppLocalizationsKo::aiColPairedAt() const
{
    return QStringLiteral("짝 맺은 날");
}

QString AppLocalizationsKo::aiColSessions() const
{
    return QStringLiteral("쓰는 세션");
}

QString AppLocalizationsKo::aiColState() const
{
    return QStringLiteral("상태");
}

QString AppLocalizationsKo::aiColWork() const
{
    return QStringLiteral("작업 모드");
}

QString AppLocalizationsKo::aiDisconnected(const QString &aiName) const
{
    return aiName % QStringLiteral(" 의 연결을 끊었어요. 짝은 남아 있어 다시 붙으면 묻지 않아요.");
}

QString AppLocalizationsKo::aiEmptyHint() const
{
    return QStringLiteral("Claude Code · Claude 데스크톱을 이 기기에서 연결하면 여기에 보여요.");
}

QString AppLocalizationsKo::aiEmptyTitle() const
{
    return QStringLiteral("연결된 AI 가 없어요");
}

QString AppLocalizationsKo::aiListHint() const
{
    return QStringLiteral("실행 파일 · 서명을 함께 보여요 — 이름만으로 믿지 않아요. 끊기는 이 연결만 닫고(짝은 남음), 짝 풀기는 이 AI 를 잊어요. 이름은 바꿔도 보이기만 해요(판정은 실행 파일로).");
}

QString AppLocalizationsKo::aiShowGuide() const
{
    return QStringLiteral("연결 안내 보기");
}

QString AppLocalizationsKo::aiUnpaired(const QString &aiName) const
{
    return aiName % QStringLiteral(" 의 짝을 풀었어요.");
}

QString AppLocalizationsKo::aiUnpairTitle(const QString &aiName) const
{
    return aiName % QStringLiteral(" 의 짝을 풀까요?");
}

QString AppLocalizationsKo::guideStartError(const QString &error) const
{
    return QStringLiteral("AI 연결 통로를 열지 못했어요: ") % error;
}

QString AppLocalizationsKo::keyName() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::pairInterpreterWarn(const QString &interpreter) const
{
    return QStringLiteral("해석기(") % interpreter
                          % QStringLiteral(")로 도는 프로그램이에요. 같은 해석기로 도는 다른 스크립트와 가릴 수 없어서, 허용해도 이번 연결에만 쓰고 기억하지 않아요.");
}

QString AppLocalizationsKo::pairSigTeam(const QString &team) const
{
    return QStringLiteral("패키지 ") % team % QStringLiteral(" (확인됨)");
}

// Terminal workspace

QString AppLocalizationsKo::closeBody(qint64 previewsOn, qint64 openSessions) const
{
    return QStringLiteral("켜진 터널링 ") % num(previewsOn)
                          % QStringLiteral("개와 열린 세션 ") % num(openSessions) % QStringLiteral("개가 있어요.");
}

QString AppLocalizationsKo::findCount(qint64 position, qint64 total) const
{
    return num(position) % QStringLiteral(" / ") % num(total);
}

QString AppLocalizationsKo::giveBackTo(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName % QStringLiteral(" 에게 돌려주기");
}

QString AppLocalizationsKo::hostsNoMatch() const
{
    return QStringLiteral("맞는 호스트가 없어요.");
}

QString AppLocalizationsKo::movedBody(const QString &hostName, const QString &address) const
{
    return hostName
           % QStringLiteral(" 의 주소 · 포트가 바뀐 뒤 첫 접속이에요. 저장된 비밀번호를 ") % address
                            % QStringLiteral(" 로 보낼까요?");
}

QString AppLocalizationsKo::pasteMore(qint64 lines) const
{
    return QStringLiteral("… 그 밖에 ") % num(lines) % QStringLiteral("줄");
}

QString AppLocalizationsKo::pasteTitle(const QString &paneTitle, qint64 lines) const
{
    return paneTitle % QStringLiteral(" 에 ") % num(lines) % QStringLiteral("줄을 붙여넣어요");
}

QString AppLocalizationsKo::pickerHint() const
{
    return QStringLiteral("호스트 찾기 · #태그…");
}

QString AppLocalizationsKo::pickerKeys() const
{
    return QStringLiteral("↑↓ 고르기 · Enter 접속 · Esc 닫기");
}

QString AppLocalizationsKo::pickerRecent() const
{
    return QStringLiteral("최근");
}

QString AppLocalizationsKo::quitBody(qint64 openSessions) const
{
    return QStringLiteral("열린 세션 ") % num(openSessions)
                          % QStringLiteral("개가 닫혀요. 다음에 켜면 탭 자리만 되살아나요.");
}

QString AppLocalizationsKo::scrollbackLines(qint64 lines) const
{
    return grouped(lines) % QStringLiteral(" 줄");
}

QString AppLocalizationsKo::secretPassphraseTitle(const QString &keyName) const
{
    return keyName % QStringLiteral(" 키 암호");
}

QString AppLocalizationsKo::secretPasswordTitle(const QString &hostName) const
{
    return hostName % QStringLiteral(" 비밀번호");
}

QString AppLocalizationsKo::sessionClosedTitle(const QString &paneTitle) const
{
    return paneTitle % QStringLiteral(" — 닫힌 세션");
}

QString AppLocalizationsKo::sessionEnded(qint64 exitCode) const
{
    return QStringLiteral("세션이 끝났어요 · 종료 코드 ") % num(exitCode);
}

QString AppLocalizationsKo::shellStartFailed(const QString &error) const
{
    return QStringLiteral("셸을 열지 못했어요: ") % error;
}

QString AppLocalizationsKo::sshConnecting(const QString &hostName) const
{
    return hostName % QStringLiteral(" 에 접속 중…");
}

QString AppLocalizationsKo::sshLogConnecting(const QString &address) const
{
    return address % QStringLiteral(" 에 붙는 중…");
}

QString AppLocalizationsKo::sshLogHostKey(const QString &fingerprint) const
{
    return QStringLiteral("서버 지문 ") % fingerprint;
}

QString AppLocalizationsKo::sshPortClosed(qint64 port) const
{
    return QStringLiteral("SSH 포트(") % num(port)
                          % QStringLiteral("번)가 닫혀 있는 것 같아요 — 내 IP 로 열고 다시 접속할까요? 세션이 모두 닫히면 바로, 늦어도 2시간 뒤 닫혀요.");
}

QString AppLocalizationsKo::takeoverBanner(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName
                          % QStringLiteral(" 의 입력권이에요. 직접 치려면 가로채세요 — AI 입력은 막혀요.");
}

QString AppLocalizationsKo::trustTitle(const QString &hostName) const
{
    return hostName % QStringLiteral(" — 처음 보는 서버예요");
}

// Hosts, keys, known hosts and secret sets

QString AppLocalizationsKo::addKey() const
{
    return QStringLiteral("키 더하기");
}

QString AppLocalizationsKo::batchAndMore(qint64 more) const
{
    return QStringLiteral("외 ") % num(more) % QStringLiteral("대");
}

QString AppLocalizationsKo::deployTokenAdd() const
{
    return QStringLiteral("배포 토큰");
}

QString AppLocalizationsKo::deployTokenHint() const
{
    return QStringLiteral("배포 토큰은 https 저장소용 읽기 전용 토큰이에요 — 같은 서버 · 저장소에 다시 넣으면 바뀌어요. SSH 저장소는 AI 가 배포 키를 만들어요.");
}

QString AppLocalizationsKo::groupDeleteBody(qint64 hosts) const
{
    return QStringLiteral("이 그룹의 호스트 ") % num(hosts)
                          % QStringLiteral("개는 「그룹 없음」으로, 아래 그룹은 위 그룹으로 옮겨요.");
}

QString AppLocalizationsKo::hostBatchApply(qint64 selected) const
{
    return num(selected) % QStringLiteral("개에 적용");
}

QString AppLocalizationsKo::hostBatchTitle(qint64 selected) const
{
    return QStringLiteral("호스트 ") % num(selected) % QStringLiteral("개 한 번에 고치기");
}

QString AppLocalizationsKo::hostDeleteTitle(const QString &name) const
{
    return name % QStringLiteral(" 을(를) 지울까요?");
}

QString AppLocalizationsKo::hostEditTitle(const QString &hostName) const
{
    return hostName % QStringLiteral(" 고치기");
}

QString AppLocalizationsKo::hostSelected(qint64 selected) const
{
    return num(selected) % QStringLiteral("개 골랐어요");
}

QString AppLocalizationsKo::keyDeleteUsed(qint64 hosts) const
{
    return QStringLiteral("이 키를 쓰는 호스트가 ") % num(hosts)
                          % QStringLiteral("개 있어요. 지우면 그 호스트는 접속할 수 없어요.");
}

QString AppLocalizationsKo::keyExportTitle(const QString &keyName) const
{
    return keyName % QStringLiteral(" 내보내기");
}

QString AppLocalizationsKo::keyMadeTitle(const QString &keyName) const
{
    return keyName % QStringLiteral(" 을(를) 만들었어요");
}

QString AppLocalizationsKo::keyPublicCopied(const QString &keyName) const
{
    return keyName % QStringLiteral(" 의 공개키를 복사했어요. 서버의 ~/.ssh/authorized_keys 에 붙여 넣으세요.");
}

QString AppLocalizationsKo::keysEmptyHint() const
{
    return QStringLiteral("SSH 키를 가져오거나 ed25519 키를 새로 만들어요. 키는 보관함에 암호화돼 다른 기기에도 따라가요.");
}

QString AppLocalizationsKo::keysEmptyTitle() const
{
    return QStringLiteral("키가 없어요");
}

QString AppLocalizationsKo::keysHint() const
{
    return QStringLiteral("개인키는 다시 보여 주지 않아요. ⋯ › 내보내기는 계정 비밀번호를 다시 확인한 뒤 파일로만.");
}

QString AppLocalizationsKo::keyUsedBy() const
{
    return QStringLiteral("쓰는 호스트");
}

QString AppLocalizationsKo::knownDeleteTitle(const QString &server) const
{
    return server % QStringLiteral(" 의 지문을 지울까요?");
}

QString AppLocalizationsKo::knownEmptyHint() const
{
    return QStringLiteral("처음 접속할 때 지문을 확인하고 「신뢰하고 연결」하면 여기에 남아요.");
}

QString AppLocalizationsKo::knownEmptyTitle() const
{
    return QStringLiteral("저장된 서버 지문이 없어요");
}

QString AppLocalizationsKo::knownFingerprint() const
{
    return QStringLiteral("지문");
}

QString AppLocalizationsKo::knownHint() const
{
    return QStringLiteral("지문이 바뀐 서버는 접속이 막혀요. 서버를 다시 설치한 것이 확실하면 그 줄을 지운 뒤 다시 접속해 새 지문을 확인하세요.");
}

QString AppLocalizationsKo::knownHosts() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::knownSaved() const
{
    return QStringLiteral("저장한 날");
}

QString AppLocalizationsKo::knownServer() const
{
    return QStringLiteral("서버");
}

QString AppLocalizationsKo::secretsDeleteKeyTitle(const QString &secretKey) const
{
    return secretKey % QStringLiteral(" 를 지울까요?");
}

QString AppLocalizationsKo::secretsFilled(qint64 filled, qint64 total) const
{
    return num(filled) % QStringLiteral("/") % num(total) % QStringLiteral(" 채움");
}

QString AppLocalizationsKo::secretsKeyExists(const QString &secretKey) const
{
    return secretKey % QStringLiteral(" 는 이미 있어요 — 그 줄의 「값 바꾸기」를 쓰세요.");
}

QString AppLocalizationsKo::secretsMultiline(qint64 lines, qint64 characters) const
{
    return QStringLiteral("•••• 여러 줄 값 · ") % num(lines)
                          % QStringLiteral("줄 · ") % num(characters) % QStringLiteral("자");
}

QString AppLocalizationsKo::secretsValueBody(const QString &secretKey) const
{
    return secretKey % QStringLiteral(" — 값은 이 창에서만 보이고, 저장하면 보관함에 암호문으로 남아요.");
}

QString AppLocalizationsKo::secretsValueTitle(const QString &secretKey) const
{
    return secretKey % QStringLiteral(" 값");
}

// Work logs and session output

QString AppLocalizationsKo::logsDetailTitle(const QString &aiName, const QString &hostName) const
{
    return QStringLiteral("작업 · ◆ ") % aiName % QStringLiteral(" · ") % hostName;
}

QString AppLocalizationsKo::logsExit(qint64 exitCode) const
{
    return QStringLiteral("종료 ") % num(exitCode);
}

QString AppLocalizationsKo::logsHost(const QString &host) const
{
    return QStringLiteral("호스트: ") % host;
}

QString AppLocalizationsKo::logsOpenHost(const QString &hostName) const
{
    return hostName % QStringLiteral(" — 호스트 화면에서 보기 ›");
}

QString AppLocalizationsKo::logsPageRange(qint64 firstLine, qint64 lastLine) const
{
    return num(firstLine) % QStringLiteral("–") % num(lastLine) % QStringLiteral("줄");
}

QString AppLocalizationsKo::logsPending(qint64 records) const
{
    return QStringLiteral("아직 못 올린 기록 ") % num(records) % QStringLiteral("개 — 서버에 붙으면 올려요");
}

QString AppLocalizationsKo::logsWho(const QString &actor) const
{
    return QStringLiteral("누가: ") % actor;
}

QString AppLocalizationsKo::logsWork(const QString &workTitle) const
{
    return QStringLiteral("작업 · ") % workTitle;
}

QString AppLocalizationsKo::logsWorkCommands(qint64 commands) const
{
    return QStringLiteral("명령 ") % num(commands);
}

QString AppLocalizationsKo::outputMissing(qint64 chunks) const
{
    return QStringLiteral("풀 수 없거나 빠진 조각 ") % num(chunks) % QStringLiteral("개는 건너뛰었어요.");
}

QString AppLocalizationsKo::outputTitle(const QString &hostName) const
{
    return QStringLiteral("세션 출력 · ") % hostName;
}

// Sign-in failures, sync, vault, account and devices

QString AppLocalizationsKo::authFailed(const QString &errorCode) const
{
    return QStringLiteral("잠시 뒤에 다시 해 주세요. (") % errorCode % QStringLiteral(")");
}

QString AppLocalizationsKo::authCancelled() const
{
    return QStringLiteral("로그인을 그만뒀어요.");
}

QString AppLocalizationsKo::authOffline() const
{
    return QStringLiteral("Velmar 서버에 닿지 않아요. 망 연결을 확인하고 다시 해 주세요.");
}

QString AppLocalizationsKo::authTimedOut() const
{
    return QStringLiteral("브라우저 로그인을 너무 오래 기다렸어요. 다시 해 주세요.");
}

QString AppLocalizationsKo::conflictBody(const QString &itemKind) const
{
    return itemKind
           % QStringLiteral(" — 두 판을 보고 쓸 것을 골라 주세요. 고르기 전까지 이 기기는 이 기기 것을 써요. 고르지 않은 쪽은 이력에 남아요.");
}

QString AppLocalizationsKo::devicesRevokeTitle(const QString &deviceName) const
{
    return deviceName % QStringLiteral(" 해제");
}

QString AppLocalizationsKo::historyRev(qint64 revision) const
{
    return QStringLiteral("판 ") % num(revision);
}

QString AppLocalizationsKo::keyBadChars(const QString &letters) const
{
    return QStringLiteral("쓸 수 없는 글자가 있어요: ") % letters % QStringLiteral(" (0 · O · 1 · I 는 쓰지 않아요)");
}

QString AppLocalizationsKo::keyWrongLength(qint64 letters) const
{
    return QStringLiteral("4글자씩 8묶음(32글자)이어야 해요. 지금 ") % num(letters) % QStringLiteral("글자예요.");
}

QString AppLocalizationsKo::logoutBody(qint64 openSessions) const
{
    return QStringLiteral("· 열린 세션 ") % num(openSessions)
                          % QStringLiteral("개가 닫혀요\n"
                                                                 "· 이 기기에 둔 보관함 열쇠를 지워요\n"
                                                                 "· 다시 로그인하면 복구 키를 넣어야 해요");
}

QString AppLocalizationsKo::outputUsage(const QString &usedSize, const QString &limitSize) const
{
    return usedSize % QStringLiteral(" / ") % limitSize % QStringLiteral(" · 넘으면 오래된 세션부터 지워져요");
}

QString AppLocalizationsKo::retentionShortenBody(const QString &period) const
{
    return period % QStringLiteral("보다 오래된 작업 기록 · 출력은 다음 정리 때 지워져요. 되돌릴 수 없어요.");
}

QString AppLocalizationsKo::vaultOpenBody(const QString &account) const
{
    return account
           % QStringLiteral(" 의 보관함이 있어요. 처음 만들 때 저장한 복구 키를 넣어 주세요. 이 기기에서는 한 번만 넣으면 돼요.");
}

// Cloud page: AWS accounts and EC2

QString AppLocalizationsKo::awsFailed(const QString &reason) const
{
    return QStringLiteral("확인하지 못했어요(") % reason % QStringLiteral(") — 다시 해 보세요.");
}

QString AppLocalizationsKo::awsInstancesIn(qint64 instances) const
{
    return num(instances) % QStringLiteral("대");
}

QString AppLocalizationsKo::awsRemoveTitle(const QString &accountName) const
{
    return QStringLiteral("「") % accountName % QStringLiteral("」 AWS 계정을 뺄까요?");
}

QString AppLocalizationsKo::cfCheckedAt(const QString &time) const
{
    return QStringLiteral("마지막 확인 ") % time;
}

QString AppLocalizationsKo::ec2BatchApply(qint64 selected) const
{
    return num(selected) % QStringLiteral("대에 적용");
}

QString AppLocalizationsKo::ec2BatchTitle(qint64 selected) const
{
    return num(selected) % QStringLiteral("대 한 번에 고치기");
}

QString AppLocalizationsKo::ec2InfoKeyFor(const QString &keyPairName) const
{
    return QStringLiteral("키 페어 「") % keyPairName % QStringLiteral("」 에 맞는 키");
}

QString AppLocalizationsKo::ec2InfoTitle(const QString &instanceName) const
{
    return instanceName % QStringLiteral(" 접속 정보");
}

QString AppLocalizationsKo::ec2MyIpFailed(const QString &reason) const
{
    return QStringLiteral("열지 못했어요 — ") % reason;
}

QString AppLocalizationsKo::ec2MyIpOpen(const QString &timeLeft) const
{
    return QStringLiteral("내 IP 열림 ") % timeLeft;
}

QString AppLocalizationsKo::ec2PickGroupHelp(const QString &instanceName) const
{
    return instanceName % QStringLiteral(" 에 보안 그룹이 여럿이에요 — 고른 것은 기억해 다음부터 묻지 않아요.");
}

QString AppLocalizationsKo::ec2ReadFailed(qint64 failedPlaces, const QString &firstReason) const
{
    return num(failedPlaces) % QStringLiteral("곳을 읽지 못했어요 — ") % firstReason;
}

QString AppLocalizationsKo::ec2Refreshed(const QString &time) const
{
    return QStringLiteral("1분마다 갱신 · ") % time;
}

QString AppLocalizationsKo::ec2Selected(qint64 selected) const
{
    return num(selected) % QStringLiteral("대 골랐어요");
}

// Cloudflare zones, dashboard, tunnel and previews

QString AppLocalizationsKo::cacheAllHelp(const QString &zoneName) const
{
    return zoneName % QStringLiteral(" 의 캐시를 모두 지워요. 잠시 원 서버로 요청이 몰릴 수 있어요.");
}

QString AppLocalizationsKo::cacheConfirmAll(const QString &zoneName) const
{
    return zoneName % QStringLiteral(" 의 캐시를 모두 지울까요?");
}

QString AppLocalizationsKo::cacheConfirmHosts(qint64 hosts) const
{
    return QStringLiteral("호스트 ") % num(hosts) % QStringLiteral("개의 캐시를 지울까요?");
}

QString AppLocalizationsKo::cacheWait(qint64 seconds) const
{
    return num(seconds) % QStringLiteral("초 뒤에 다시 할 수 있어요.");
}

QString AppLocalizationsKo::cfCloudflaredBundled(const QString &version) const
{
    return QStringLiteral("앱에 들어 있어요 · cloudflared ") % version;
}

QString AppLocalizationsKo::cfGoStep(qint64 stepNumber, const QString &stepTitle) const
{
    return num(stepNumber) % QStringLiteral(". ") % stepTitle % QStringLiteral(" 다시 보기");
}

QString AppLocalizationsKo::cfOther(const QString &status) const
{
    return QStringLiteral("Cloudflare 가 지금 답하지 않아요(") % status
                          % QStringLiteral("). 잠시 뒤 다시 확인해 주세요.");
}

QString AppLocalizationsKo::cfPermsCount(qint64 granted) const
{
    return QStringLiteral("권한 ") % num(granted) % QStringLiteral("/7");
}

QString AppLocalizationsKo::cfRemoveTitle(const QString &accountName) const
{
    return QStringLiteral("「") % accountName % QStringLiteral("」 계정을 뺄까요?");
}

QString AppLocalizationsKo::cfzConnect() const
{
    return QStringLiteral("Cloudflare 계정 연결하기");
}

QString AppLocalizationsKo::cfzFailed(const QString &reason) const
{
    return QStringLiteral("Cloudflare 가 거절했어요 — ") % reason;
}

QString AppLocalizationsKo::cfzNoAccountHint() const
{
    return QStringLiteral("존(도메인)마다 DNS 레코드 · 캐시 · 보안을 다뤄요.");
}

QString AppLocalizationsKo::cfzNoAccountTitle() const
{
    return QStringLiteral("Cloudflare 계정을 연결하면 존이 여기에");
}

QString AppLocalizationsKo::cfZonesCount(qint64 zones) const
{
    return QStringLiteral("도메인 ") % num(zones);
}

QString AppLocalizationsKo::cfzPickZone() const
{
    return QStringLiteral("왼쪽에서 존을 고르세요.");
}

QString AppLocalizationsKo::cfzTabCache() const
{
    return QStringLiteral("캐시");
}

QString AppLocalizationsKo::cfzTabDns() const
{
    return QStringLiteral("DNS");
}

QString AppLocalizationsKo::cfzTabSecurity() const
{
    return QStringLiteral("보안");
}

QString AppLocalizationsKo::dashFailed(const QString &reason) const
{
    return QStringLiteral("지표를 읽지 못했어요 — ") % reason;
}

QString AppLocalizationsKo::dashMax(const QString &count) const
{
    return QStringLiteral("최대 ") % count;
}

QString AppLocalizationsKo::dashRefreshed(const QString &time) const
{
    return QStringLiteral("갱신 ") % time % QStringLiteral(" · 5분마다");
}

QString AppLocalizationsKo::dnsDeleteTitle(const QString &recordName, const QString &recordType) const
{
    return recordName % QStringLiteral(" ") % recordType % QStringLiteral(" 레코드를 지울까요?");
}

QString AppLocalizationsKo::dnsInvalid(const QString &contentLabel) const
{
    return contentLabel % QStringLiteral(" 꼴이 맞지 않아요");
}

QString AppLocalizationsKo::dnsNameHelp(const QString &zoneName) const
{
    return QStringLiteral("@ = ") % zoneName % QStringLiteral(" · www 처럼 짧게 써도 돼요.");
}

QString AppLocalizationsKo::dnsTtlDays(qint64 days) const
{
    return num(days) % QStringLiteral("일");
}

QString AppLocalizationsKo::dnsTtlHours(qint64 hours) const
{
    return num(hours) % QStringLiteral("시간");
}

QString AppLocalizationsKo::previewDeleteBody(const QString &previewName) const
{
    return previewName % QStringLiteral(" 을 지워요. 켜져 있으면 끄고 DNS 도 지워요.");
}

QString AppLocalizationsKo::previewProblemTakenByMac(const QString &name) const
{
    return QStringLiteral("「") % name % QStringLiteral("」 기기가 쓰는 이름이에요. 다른 이름을 골라 주세요.");
}

QString AppLocalizationsKo::previewPublicBody(const QString &publicName) const
{
    return publicName
           % QStringLiteral(" 은 인터넷의 누구나 열 수 있어요. 개발 서버의 화면 · API 가 그대로 보여요. 비밀이 담긴 화면은 켜기 전에 확인해 주세요.");
}

QString AppLocalizationsKo::previewStatePortSilentHelp(qint64 port) const
{
    return QStringLiteral("터널은 붙었는데 이 기기의 ") % num(port)
                          % QStringLiteral(" 번에 아무것도 없어요 — 개발 서버를 켜 주세요.");
}

QString AppLocalizationsKo::secAllowConfirmTitle(const QString &ruleValue) const
{
    return ruleValue % QStringLiteral(" 를 허용할까요?");
}

QString AppLocalizationsKo::secAttackHelp(const QString &previousLevel) const
{
    return QStringLiteral("모든 방문자에게 잠깐 확인 화면을 보여 줘요. API · 앱의 요청도 막힐 수 있어요. 끄면 켜기 전 보안 수준(")
        % previousLevel % QStringLiteral(")으로 돌아가요.");
}

QString AppLocalizationsKo::secAttackOnTitle(const QString &zoneName) const
{
    return zoneName % QStringLiteral(" 에 공격 대응 모드를 켤까요?");
}

QString AppLocalizationsKo::secDeleteRuleTitle(const QString &ruleValue) const
{
    return ruleValue % QStringLiteral(" 규칙을 지울까요?");
}

QString AppLocalizationsKo::tunnelConnected(const QString &tunnelName, qint64 connections) const
{
    return tunnelName % QStringLiteral(" · 연결됨 (Cloudflare 연결 ") % num(connections) % QStringLiteral(")");
}

QString AppLocalizationsKo::tunnelIdle(const QString &tunnelName) const
{
    return tunnelName % QStringLiteral(" · 쉬는 중 (켜진 터널링이 없어요)");
}

QString AppLocalizationsKo::recoveryFileText(const QString &account, const QString &created,
                                             const QString &recoveryKey) const
{
    // Nine lines, each ended by a line feed (the file ends with one too).
    return QStringLiteral("Velmar 터미널 · 복구 키\n"
                          "\n"
                          "계정: ")
        % account
        % QStringLiteral("\n만든 때: ") % created
            % QStringLiteral("\n\n") % recoveryKey
                % QStringLiteral("\n"
                         "\n"
                         "이 복구 키로만 보관함(호스트 · SSH 키 · 비밀번호 · 작업 기록)을 열 수 있어요.\n"
                         "잃으면 되살릴 수 없어요. 안전한 곳에 보관해 주세요.\n");
}

// Texts of the shared controls

QString AppLocalizationsKo::cancel() const
{
    return QStringLiteral("취소");
}

QString AppLocalizationsKo::helpTitle() const
{
    return QStringLiteral("도움말");
}

QString AppLocalizationsKo::stopNow() const
{
    return QStringLiteral("즉시 멈춤");
}

QString AppLocalizationsKo::stoppedAllowAgain() const
{
    return QStringLiteral("멈춰 있음 — 다시 허용");
}

QString AppLocalizationsKo::gradeProduction() const
{
    return QStringLiteral("운영");
}

QString AppLocalizationsKo::gradeStaging() const
{
    return QStringLiteral("스테이징");
}

QString AppLocalizationsKo::gradeDevelopment() const
{
    return QStringLiteral("개발");
}

QString AppLocalizationsKo::selectionClear() const
{
    return QStringLiteral("고르기 풀기");
}

QString AppLocalizationsKo::selectionBatchEdit() const
{
    return QStringLiteral("일괄 수정");
}

QString AppLocalizationsKo::stepperLess() const
{
    return QStringLiteral("줄이기");
}

QString AppLocalizationsKo::stepperMore() const
{
    return QStringLiteral("늘리기");
}

// The app frame

QString AppLocalizationsKo::appTitle() const
{
    return QStringLiteral("Velmar 터미널");
}

QString AppLocalizationsKo::menuDashboard() const
{
    return QStringLiteral("대시보드");
}

QString AppLocalizationsKo::menuTerminal() const
{
    return QStringLiteral("터미널");
}

QString AppLocalizationsKo::menuHosts() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::menuCloud() const
{
    return QStringLiteral("클라우드");
}

QString AppLocalizationsKo::menuAi() const
{
    return QStringLiteral("AI");
}

QString AppLocalizationsKo::menuLogs() const
{
    return QStringLiteral("기록");
}

QString AppLocalizationsKo::menuSettings() const
{
    return QStringLiteral("설정");
}

QString AppLocalizationsKo::topBarToggleSide() const
{
    return QStringLiteral("옆 메뉴 보이기 · 숨기기 (⌃⌘S)");
}

QString AppLocalizationsKo::authBrandTitle() const
{
    return QStringLiteral("AI 가 조종하고 사람이 지켜보는 서버 터미널");
}

QString AppLocalizationsKo::authBrandServers() const
{
    return QStringLiteral("저장한 SSH 서버 · 이 기기 · AWS · Cloudflare 를 한 창에서");
}

QString AppLocalizationsKo::authBrandAgents() const
{
    return QStringLiteral("AI 는 이 기기의 MCP 로 붙고, 사람은 언제든 멈추거나 가로채요");
}

QString AppLocalizationsKo::authBrandSealed() const
{
    return QStringLiteral("호스트 · 키 · 기록은 이 기기에서 잠근 채 올라가요 — 서버는 내용을 몰라요");
}

QString AppLocalizationsKo::routeLoginTitle() const
{
    return QStringLiteral("로그인");
}

QString AppLocalizationsKo::routeVaultTitle() const
{
    return QStringLiteral("보관함");
}

QString AppLocalizationsKo::routeUnknownTitle() const
{
    return QStringLiteral("찾는 화면이 없어요");
}

QString AppLocalizationsKo::routePendingHint() const
{
    return QStringLiteral("이 화면은 아직 준비 중이에요 — 지금은 주소와 조건만 보여 줘요.");
}

QString AppLocalizationsKo::loginTitle() const
{
    return QStringLiteral("다시 오신 걸 반가워요");
}

QString AppLocalizationsKo::loginSubtitle() const
{
    return QStringLiteral("Velmar Kestrow 계정으로 로그인해요");
}

QString AppLocalizationsKo::loginSessionEnded() const
{
    return QStringLiteral("이 기기의 로그인이 끊겼어요(다른 기기에서 해제했거나 오래 쓰지 않음). 다시 로그인해 주세요.");
}

QString AppLocalizationsKo::loginWithBrowser() const
{
    return QStringLiteral("브라우저로 로그인");
}

QString AppLocalizationsKo::loginWaiting() const
{
    return QStringLiteral("브라우저에서 로그인을 마치면 여기로 돌아와요. 계정이 없으면 그 쪽에서 만들 수 있어요.");
}

QString AppLocalizationsKo::loginFootnote() const
{
    return QStringLiteral("로그인 · 가입 · 비밀번호 찾기는 브라우저(Velmar Kestrow)에서 해요");
}

QString AppLocalizationsKo::loginKeyringNeeded() const
{
    return QStringLiteral("로그인을 이 기기의 키링(Secret Service)에 보관해야 하는데 키링이 응답하지 않아요. 키링(gnome-keyring 등)을 켠 뒤 다시 해 주세요.");
}

QString AppLocalizationsKo::loginBrowserFailed() const
{
    return QStringLiteral("브라우저를 열지 못했어요. 아래 주소를 복사해 브라우저에서 열면 로그인을 이어서 할 수 있어요.");
}

QString AppLocalizationsKo::loginAddressCopy() const
{
    return QStringLiteral("복사");
}

QString AppLocalizationsKo::loginAddressCopied() const
{
    return QStringLiteral("복사했어요");
}

QString AppLocalizationsKo::loginAddressLabel() const
{
    return QStringLiteral("로그인 주소");
}

// The page over a damaged local database

QString AppLocalizationsKo::localDataTitle() const
{
    return QStringLiteral("이 기기의 로컬 데이터를 읽을 수 없어요");
}

QString AppLocalizationsKo::localDataBody() const
{
    return QStringLiteral("이 기기에 저장해 둔 데이터베이스 파일이 손상됐어요. 새로 시작하면 손상된 파일은 아래 위치로 옮겨 그대로 보관하고, 빈 파일로 다시 시작해요.");
}

QString AppLocalizationsKo::localDataComesBack() const
{
    return QStringLiteral("항목 · 호스트 · 키는 로그인하면 계정 서비스에서 다시 받아와요. 아직 올리지 못한 변경만 보관한 파일에 남아 있어요.");
}

QString AppLocalizationsKo::localDataKeptLabel() const
{
    return QStringLiteral("손상된 파일을 보관할 위치");
}

QString AppLocalizationsKo::localDataReason(const QString &reason) const
{
    return QStringLiteral("자세히: %1").arg(reason);
}

QString AppLocalizationsKo::localDataStartFresh() const
{
    return QStringLiteral("새로 시작");
}

QString AppLocalizationsKo::localDataMoveFailed(const QString &reason) const
{
    return QStringLiteral("손상된 파일을 옮기지 못해 그대로 두었어요: %1. 폴더에 쓸 수 있는지 확인한 뒤 다시 해 주세요.").arg(reason);
}

// Synchronised items: kind names, field labels and shown values

QString AppLocalizationsKo::itemKindSettings() const
{
    return QStringLiteral("설정");
}

QString AppLocalizationsKo::itemKindCloudflare() const
{
    return QStringLiteral("Cloudflare 계정");
}

QString AppLocalizationsKo::itemKindAws() const
{
    return QStringLiteral("AWS 계정");
}

QString AppLocalizationsKo::itemKindSecretSet() const
{
    return QStringLiteral("비밀 묶음");
}

QString AppLocalizationsKo::fieldTerminalPrefix() const
{
    return QStringLiteral("터미널 · ");
}

QString AppLocalizationsKo::fieldThemeMode() const
{
    return QStringLiteral("화면 모드");
}

QString AppLocalizationsKo::fieldFontFamily() const
{
    return QStringLiteral("글꼴");
}

QString AppLocalizationsKo::fieldFontSize() const
{
    return QStringLiteral("크기");
}

QString AppLocalizationsKo::fieldLineHeight() const
{
    return QStringLiteral("줄 간격");
}

QString AppLocalizationsKo::fieldTermTheme() const
{
    return QStringLiteral("색 테마");
}

QString AppLocalizationsKo::fieldScrollback() const
{
    return QStringLiteral("스크롤백");
}

QString AppLocalizationsKo::fieldCursor() const
{
    return QStringLiteral("커서");
}

QString AppLocalizationsKo::fieldCursorBlink() const
{
    return QStringLiteral("커서 깜빡임");
}

QString AppLocalizationsKo::fieldOptionAsMeta() const
{
    return QStringLiteral("⌥ 키를 Meta 로 (⌥B · ⌥F 단어 이동 등)");
}

QString AppLocalizationsKo::fieldBell() const
{
    return QStringLiteral("벨");
}

QString AppLocalizationsKo::fieldConfirmPaste() const
{
    return QStringLiteral("운영 세션에서 여러 줄 붙여넣기 확인");
}

QString AppLocalizationsKo::fieldAiUsername() const
{
    return QStringLiteral("AI 용 계정 · 사용자");
}

QString AppLocalizationsKo::fieldAiPassword() const
{
    return QStringLiteral("AI 용 계정 · 비밀번호");
}

QString AppLocalizationsKo::fieldAiKey() const
{
    return QStringLiteral("AI 용 계정 · 키");
}

QString AppLocalizationsKo::fieldAiAuth() const
{
    return QStringLiteral("AI 용 계정 · 인증");
}

QString AppLocalizationsKo::fieldParentGroup() const
{
    return QStringLiteral("위 그룹");
}

QString AppLocalizationsKo::fieldKind() const
{
    return QStringLiteral("종류");
}

QString AppLocalizationsKo::fieldName() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::fieldAddress() const
{
    return QStringLiteral("주소");
}

QString AppLocalizationsKo::fieldPort() const
{
    return QStringLiteral("포트");
}

QString AppLocalizationsKo::fieldUsername() const
{
    return QStringLiteral("사용자");
}

QString AppLocalizationsKo::fieldAuth() const
{
    return QStringLiteral("인증");
}

QString AppLocalizationsKo::fieldKey() const
{
    return QStringLiteral("키");
}

QString AppLocalizationsKo::fieldPassword() const
{
    return QStringLiteral("비밀번호");
}

QString AppLocalizationsKo::fieldGrade() const
{
    return QStringLiteral("등급");
}

QString AppLocalizationsKo::fieldGroup() const
{
    return QStringLiteral("그룹");
}

QString AppLocalizationsKo::fieldTags() const
{
    return QStringLiteral("태그");
}

QString AppLocalizationsKo::fieldMemo() const
{
    return QStringLiteral("메모");
}

QString AppLocalizationsKo::fieldPublicKey() const
{
    return QStringLiteral("공개키");
}

QString AppLocalizationsKo::fieldPrivateKey() const
{
    return QStringLiteral("개인키");
}

QString AppLocalizationsKo::fieldPassphrase() const
{
    return QStringLiteral("키 암호");
}

QString AppLocalizationsKo::fieldFingerprint() const
{
    return QStringLiteral("지문");
}

QString AppLocalizationsKo::fieldTrustedAt() const
{
    return QStringLiteral("저장한 날");
}

QString AppLocalizationsKo::fieldHost() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::valueOn() const
{
    return QStringLiteral("켬");
}

QString AppLocalizationsKo::valueOff() const
{
    return QStringLiteral("끔");
}

QString AppLocalizationsKo::valueEmpty() const
{
    return QStringLiteral("—");
}

QString AppLocalizationsKo::valueNoName() const
{
    return QStringLiteral("(지금 없음)");
}

QString AppLocalizationsKo::valueGradeDev() const
{
    return QStringLiteral("개발");
}

QString AppLocalizationsKo::valueGradeStaging() const
{
    return QStringLiteral("스테이징");
}

QString AppLocalizationsKo::valueGradeProd() const
{
    return QStringLiteral("운영");
}

QString AppLocalizationsKo::valueAuthPassword() const
{
    return QStringLiteral("비밀번호");
}

QString AppLocalizationsKo::valueAuthKey() const
{
    return QStringLiteral("SSH 키");
}

QString AppLocalizationsKo::valueThemeDark() const
{
    return QStringLiteral("어둡게");
}

QString AppLocalizationsKo::valueThemeLight() const
{
    return QStringLiteral("밝게");
}

QString AppLocalizationsKo::valueThemeSystem() const
{
    return QStringLiteral("기기 따라");
}

QString AppLocalizationsKo::valueTermNight() const
{
    return QStringLiteral("Velmar 밤");
}

QString AppLocalizationsKo::valueTermDay() const
{
    return QStringLiteral("Velmar 낮");
}

QString AppLocalizationsKo::valueCursorBlock() const
{
    return QStringLiteral("▉ 블록");
}

QString AppLocalizationsKo::valueCursorUnderline() const
{
    return QStringLiteral("▁ 밑줄");
}

QString AppLocalizationsKo::valueCursorBar() const
{
    return QStringLiteral("▏ 세로줄");
}

QString AppLocalizationsKo::valueBellFlash() const
{
    return QStringLiteral("화면 깜빡임");
}

QString AppLocalizationsKo::valueBellSound() const
{
    return QStringLiteral("소리");
}

// Sync conflict dialog

QString AppLocalizationsKo::conflictTitle() const
{
    return QStringLiteral("다른 기기에서 먼저 바꿨어요");
}

QString AppLocalizationsKo::conflictThisMachine() const
{
    return QStringLiteral("이 기기 것");
}

QString AppLocalizationsKo::conflictServer() const
{
    return QStringLiteral("서버 것");
}

QString AppLocalizationsKo::conflictNext() const
{
    return QStringLiteral("›");
}

QString AppLocalizationsKo::conflictKeepServer() const
{
    return QStringLiteral("서버 것 쓰기");
}

QString AppLocalizationsKo::conflictKeepLocal() const
{
    return QStringLiteral("이 기기 것 쓰기");
}

QString AppLocalizationsKo::conflictOffline() const
{
    return QStringLiteral("Velmar 서버에 닿아야 고를 수 있어요.");
}

QString AppLocalizationsKo::conflictDeleted() const
{
    return QStringLiteral("지움");
}

QString AppLocalizationsKo::conflictUnreadable() const
{
    return QStringLiteral("열 수 없는 판");
}

QString AppLocalizationsKo::conflictChanged() const
{
    return QStringLiteral("바뀜");
}

QString AppLocalizationsKo::historyTitle() const
{
    return QStringLiteral("이력");
}

QString AppLocalizationsKo::historyEmpty() const
{
    return QStringLiteral("지난 판이 없어요.");
}

QString AppLocalizationsKo::historyThisMachine() const
{
    return QStringLiteral("이 기기");
}

QString AppLocalizationsKo::historyOtherDevice() const
{
    return QStringLiteral("다른 기기");
}

QString AppLocalizationsKo::historyLostConflict() const
{
    return QStringLiteral("충돌에서 진 판");
}

QString AppLocalizationsKo::historyDeleted() const
{
    return QStringLiteral("지운 판");
}

QString AppLocalizationsKo::historyUnreadable() const
{
    return QStringLiteral("열 수 없는 판");
}

QString AppLocalizationsKo::historyRestore() const
{
    return QStringLiteral("이 판으로 되돌리기");
}

QString AppLocalizationsKo::historyRestored() const
{
    return QStringLiteral("되돌렸어요 — 새 판으로 올렸어요.");
}

QString AppLocalizationsKo::historySecret() const
{
    return QStringLiteral("••••");
}

QString AppLocalizationsKo::dialogClose() const
{
    return QStringLiteral("닫기");
}

// The vault page

QString AppLocalizationsKo::vaultChecking() const
{
    return QStringLiteral("보관함을 여는 중이에요…");
}

QString AppLocalizationsKo::vaultOtherAccount() const
{
    return QStringLiteral("다른 계정으로 로그인");
}

QString AppLocalizationsKo::vaultStepKeep() const
{
    return QStringLiteral("복구 키 보관");
}

QString AppLocalizationsKo::vaultStepConfirm() const
{
    return QStringLiteral("확인");
}

QString AppLocalizationsKo::vaultCreateTitle() const
{
    return QStringLiteral("보관함을 만들어요");
}

QString AppLocalizationsKo::vaultCreateBody() const
{
    return QStringLiteral("호스트 · SSH 키 · 비밀번호 · 작업 기록은 이 기기에서 암호화해 서버에 보관해요. 서버도 우리도 열 수 없어요. 여는 열쇠가 복구 키예요.");
}

QString AppLocalizationsKo::vaultCreateWarn() const
{
    return QStringLiteral("복구 키를 잃으면 보관함을 되살릴 수 없어요. 계정 비밀번호를 바꿔도 안 돼요.");
}

QString AppLocalizationsKo::vaultKept() const
{
    return QStringLiteral("보관했어요");
}

QString AppLocalizationsKo::vaultKeptHint() const
{
    return QStringLiteral("파일로 저장 · 인쇄 · 복사 중 하나를 하면 누를 수 있어요.");
}

QString AppLocalizationsKo::vaultConfirmBody() const
{
    return QStringLiteral("복구 키의 마지막 묶음(4글자)을 넣어 주세요.");
}

QString AppLocalizationsKo::vaultLastGroupHint() const
{
    return QStringLiteral("XXXX");
}

QString AppLocalizationsKo::vaultLastGroupWrong() const
{
    return QStringLiteral("맞지 않아요. 저장해 둔 복구 키를 다시 보세요. (이전으로 돌아가 다시 볼 수 있어요)");
}

QString AppLocalizationsKo::vaultBack() const
{
    return QStringLiteral("이전");
}

QString AppLocalizationsKo::vaultCreate() const
{
    return QStringLiteral("보관함 만들기");
}

QString AppLocalizationsKo::vaultOpenTitle() const
{
    return QStringLiteral("이 기기에서 보관함 열기");
}

QString AppLocalizationsKo::vaultKeyHint() const
{
    return QStringLiteral("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX");
}

QString AppLocalizationsKo::vaultLoadFile() const
{
    return QStringLiteral("파일에서 불러오기");
}

QString AppLocalizationsKo::vaultOpen() const
{
    return QStringLiteral("열기");
}

QString AppLocalizationsKo::vaultLostKey() const
{
    return QStringLiteral("복구 키를 잃었어요");
}

QString AppLocalizationsKo::vaultNotThisKey() const
{
    return QStringLiteral("이 계정의 복구 키가 아니에요. 다른 계정의 키인지 확인해 보세요.");
}

QString AppLocalizationsKo::vaultNoKeyInFile() const
{
    return QStringLiteral("파일에서 복구 키를 찾지 못했어요.");
}

QString AppLocalizationsKo::vaultKeyFileType() const
{
    return QStringLiteral("text");
}

QString AppLocalizationsKo::vaultResetTitle() const
{
    return QStringLiteral("복구 키를 잃었나요?");
}

QString AppLocalizationsKo::vaultResetWarn() const
{
    return QStringLiteral("보관함을 되살릴 수 없어요. 우리도 열 수 없게 만들었어요. 저장된 호스트 · SSH 키 · 비밀번호 · 작업 기록이 모두 사라져요.");
}

QString AppLocalizationsKo::vaultResetOtherMachine() const
{
    return QStringLiteral("다른 기기에서 아직 보관함이 열려 있다면, 그 기기의 설정 › 보관함 › 「복구 키 바꾸기」로 새 복구 키를 받을 수 있어요. 먼저 확인해 보세요.");
}

QString AppLocalizationsKo::vaultResetOthers() const
{
    return QStringLiteral("새로 시작하면 다른 기기에서도 옛 보관함이 열리지 않아요. 그 기기들도 새 복구 키를 넣어야 해요.");
}

QString AppLocalizationsKo::vaultResetBack() const
{
    return QStringLiteral("돌아가기");
}

QString AppLocalizationsKo::vaultResetStart() const
{
    return QStringLiteral("보관함 새로 시작…");
}

QString AppLocalizationsKo::vaultResetConfirmBody() const
{
    return QStringLiteral("확인하려면 이 계정의 이메일을 그대로 넣어 주세요.");
}

QString AppLocalizationsKo::vaultResetConfirm() const
{
    return QStringLiteral("모두 지우고 새로 시작");
}

QString AppLocalizationsKo::vaultUnreachable() const
{
    return QStringLiteral("Velmar 서버에 닿지 않아 보관함을 열 수 없어요. 이 기기에서 처음 여는 보관함은 서버가 필요해요.");
}

QString AppLocalizationsKo::vaultRetry() const
{
    return QStringLiteral("다시 시도");
}

QString AppLocalizationsKo::recoveryKeySave() const
{
    return QStringLiteral("파일로 저장");
}

QString AppLocalizationsKo::recoveryKeyPrint() const
{
    return QStringLiteral("인쇄");
}

QString AppLocalizationsKo::recoveryKeyCopy() const
{
    return QStringLiteral("복사");
}

QString AppLocalizationsKo::recoveryKeySaved() const
{
    return QStringLiteral("파일로 저장했어요.");
}

QString AppLocalizationsKo::recoveryKeyPrinted() const
{
    return QStringLiteral("인쇄했어요.");
}

QString AppLocalizationsKo::recoveryKeyCopied() const
{
    return QStringLiteral("복사했어요. 안전한 곳에 붙여 두세요.");
}

QString AppLocalizationsKo::recoveryKeyFileName() const
{
    return QStringLiteral("Velmar 터미널 복구 키.txt");
}

QString AppLocalizationsKo::menuBarOpenWindow() const
{
    return QStringLiteral("Velmar 터미널 창 열기");
}

QString AppLocalizationsKo::updateNewerTitle() const
{
    return QStringLiteral("새 판이 나왔어요");
}

QString AppLocalizationsKo::updateNewerBody(const QString &version, const QString &current) const
{
    return QStringLiteral("Velmar 터미널 ") % version
                          % QStringLiteral(" 판을 받을 수 있어요 — 지금은 ") % current
                                           % QStringLiteral(" 판을 쓰고 있어요.");
}

QString AppLocalizationsKo::updateNewerNote() const
{
    return QStringLiteral("앱은 새 판을 스스로 내려받거나 깔지 않아요 — 받기 페이지에서 받아 깔아 주세요.");
}

QString AppLocalizationsKo::updateCurrentLabel() const
{
    return QStringLiteral("지금 판");
}

QString AppLocalizationsKo::updateNewLabel() const
{
    return QStringLiteral("새 판");
}

QString AppLocalizationsKo::updateOpenPage() const
{
    return QStringLiteral("받기 페이지 열기");
}

QString AppLocalizationsKo::updateLater() const
{
    return QStringLiteral("나중에");
}

QString AppLocalizationsKo::updateOpenFailed(const QString &reason) const
{
    return QStringLiteral("받기 페이지를 열지 못했어요: ") % reason;
}

QString AppLocalizationsKo::updateUpToDateTitle() const
{
    return QStringLiteral("최신 판이에요");
}

QString AppLocalizationsKo::updateUpToDateBody(const QString &current) const
{
    return QStringLiteral("지금 쓰는 ") % current
                          % QStringLiteral(" 판이 가장 새 판이에요. 새 판이 나오면 알려 드릴게요.");
}

QString AppLocalizationsKo::updateFailedTitle() const
{
    return QStringLiteral("업데이트를 확인하지 못했어요");
}

QString AppLocalizationsKo::updateFailedBody() const
{
    return QStringLiteral("네트워크를 확인하고 잠시 뒤 다시 시도해 주세요. 하루 한 번은 저절로 확인해요.");
}

// Top bar, right rail and AI panel

QString AppLocalizationsKo::syncSignedOut() const
{
    return QStringLiteral("로그인 전");
}

QString AppLocalizationsKo::syncOffline() const
{
    return QStringLiteral("끊김 · 다시 시도 중");
}

QString AppLocalizationsKo::syncConnecting() const
{
    return QStringLiteral("연결 중…");
}

QString AppLocalizationsKo::syncBusy() const
{
    return QStringLiteral("동기화 중…");
}

QString AppLocalizationsKo::syncConnected() const
{
    return QStringLiteral("연결됨");
}

QString AppLocalizationsKo::syncUploadFailing() const
{
    return QStringLiteral("올리지 못함 · 다시 시도 중");
}

QString AppLocalizationsKo::syncStoreFull() const
{
    return QStringLiteral("저장하지 못함 · 디스크 공간 부족");
}

QString AppLocalizationsKo::syncStoreNoAccess() const
{
    return QStringLiteral("저장하지 못함 · 데이터 폴더에 쓸 수 없음");
}

QString AppLocalizationsKo::syncStoreDamaged() const
{
    return QStringLiteral("저장하지 못함 · 데이터베이스 손상");
}

QString AppLocalizationsKo::syncStoreFailing() const
{
    return QStringLiteral("저장하지 못함 · 다시 시도 중");
}

QString AppLocalizationsKo::topBarOpenHost() const
{
    return QStringLiteral("호스트 열기");
}

QString AppLocalizationsKo::railAiPanel() const
{
    return QStringLiteral("AI 패널");
}

QString AppLocalizationsKo::aiPanelTag() const
{
    return QStringLiteral("AI");
}

QString AppLocalizationsKo::aiPanelClose() const
{
    return QStringLiteral("AI 패널 닫기");
}

QString AppLocalizationsKo::aiPanelWaiting() const
{
    return QStringLiteral("확인 대기");
}

QString AppLocalizationsKo::aiPanelNothingWaiting() const
{
    return QStringLiteral("확인할 것이 없어요");
}

QString AppLocalizationsKo::aiPanelConnected() const
{
    return QStringLiteral("연결된 AI");
}

QString AppLocalizationsKo::aiPanelGuide() const
{
    return QStringLiteral("연결 안내");
}

QString AppLocalizationsKo::aiPanelNoAgent() const
{
    return QStringLiteral("연결된 AI 가 없어요");
}

QString AppLocalizationsKo::aiPanelStopped() const
{
    return QStringLiteral("AI 입력이 모두 멈춰 있어요. 작업 모드도 끝났어요.");
}

QString AppLocalizationsKo::notifyOffBody() const
{
    return QStringLiteral("데스크톱 알림이 꺼져 있어 알림 띠가 오지 않아요. 데스크톱의 알림 설정에서 켜 주세요.");
}

QString AppLocalizationsKo::notifyOffOpenSettings() const
{
    return QStringLiteral("시스템 설정 열기");
}

// Settings: frame, general, vault, account and devices

QString AppLocalizationsKo::settingsTitle() const
{
    return QStringLiteral("설정");
}

QString AppLocalizationsKo::settingsSubtitle() const
{
    return QStringLiteral("이 기기의 터미널 · 계정과 동기화 · 보관함을 한 곳에서 정해요.");
}

QString AppLocalizationsKo::settingsGeneral() const
{
    return QStringLiteral("일반");
}

QString AppLocalizationsKo::settingsTerminal() const
{
    return QStringLiteral("터미널");
}

QString AppLocalizationsKo::settingsShortcuts() const
{
    return QStringLiteral("단축키");
}

QString AppLocalizationsKo::settingsAccount() const
{
    return QStringLiteral("계정과 동기화");
}

QString AppLocalizationsKo::settingsVault() const
{
    return QStringLiteral("보관함");
}

QString AppLocalizationsKo::settingsThemeLabel() const
{
    return QStringLiteral("화면 모드");
}

QString AppLocalizationsKo::settingsLanguageLabel() const
{
    return QStringLiteral("언어");
}

QString AppLocalizationsKo::settingsLanguageKorean() const
{
    return QStringLiteral("한국어");
}

QString AppLocalizationsKo::settingsLanguageHint() const
{
    return QStringLiteral("지금은 한국어 하나예요.");
}

QString AppLocalizationsKo::settingsNotifyLabel() const
{
    return QStringLiteral("알림");
}

QString AppLocalizationsKo::settingsNotifyWork() const
{
    return QStringLiteral("작업 신청이 오면");
}

QString AppLocalizationsKo::settingsNotifyPerson() const
{
    return QStringLiteral("AI 가 연 세션에 처음 보는 지문 · 비밀번호가 필요하면");
}

QString AppLocalizationsKo::settingsNotifyEnding() const
{
    return QStringLiteral("작업 모드가 5분 남으면");
}

QString AppLocalizationsKo::settingsNotifyHint() const
{
    return QStringLiteral("끄면 데스크톱 알림만 안 보내요 — 앱 안의 카드 · 오른쪽 레일 숫자는 그대로예요. 설정은 계정에 저장돼 다른 기기에도 따라가요.");
}

QString AppLocalizationsKo::settingsStartLabel() const
{
    return QStringLiteral("첫 화면");
}

QString AppLocalizationsKo::settingsStartAuto() const
{
    return QStringLiteral("자동");
}

QString AppLocalizationsKo::settingsStartDashboard() const
{
    return QStringLiteral("대시보드");
}

QString AppLocalizationsKo::settingsStartTerminal() const
{
    return QStringLiteral("터미널");
}

QString AppLocalizationsKo::settingsStartHint() const
{
    return QStringLiteral("자동 = Cloudflare 계정이 있으면 대시보드, 없으면 터미널.");
}

QString AppLocalizationsKo::settingsCloseLabel() const
{
    return QStringLiteral("창을 닫으면");
}

QString AppLocalizationsKo::settingsCloseAsk() const
{
    return QStringLiteral("묻기");
}

QString AppLocalizationsKo::settingsCloseKeep() const
{
    return QStringLiteral("트레이에 남기기");
}

QString AppLocalizationsKo::settingsCloseQuit() const
{
    return QStringLiteral("끄기");
}

QString AppLocalizationsKo::settingsCloseHint() const
{
    return QStringLiteral("⌘Q 는 늘 앱을 꺼요. 트레이에 남기면 터널링 · 세션 · AI 연결이 계속 돌아요.");
}

QString AppLocalizationsKo::settingsVersionLabel() const
{
    return QStringLiteral("판");
}

QString AppLocalizationsKo::settingsCheckUpdate() const
{
    return QStringLiteral("업데이트 확인");
}

QString AppLocalizationsKo::settingsCloseNoTrayHint() const
{
    return QStringLiteral("이 데스크톱에는 시스템 트레이가 없어 창을 닫으면 묻거나 꺼요 — 숨긴 창을 다시 열 곳이 없어서예요. "
                          "트레이가 생기면 「트레이에 남기기」를 고를 수 있어요.");
}

QString AppLocalizationsKo::settingsUpdateHint() const
{
    return QStringLiteral("하루 한 번 저절로 확인해요 — 새 판이 나오면 알려 주고 그 판의 페이지를 열어 줘요. 받거나 까는 건 직접 해요.");
}

QString AppLocalizationsKo::vaultSettingsWarn() const
{
    return QStringLiteral("복구 키를 잃으면 보관함을 되살릴 수 없어요. 복구 키는 다시 보여 줄 수 없고, 바꿀 수만 있어요.");
}

QString AppLocalizationsKo::vaultSettingsKeyLabel() const
{
    return QStringLiteral("복구 키");
}

QString AppLocalizationsKo::vaultSettingsChangeKey() const
{
    return QStringLiteral("복구 키 바꾸기…");
}

QString AppLocalizationsKo::vaultSettingsChangeHint() const
{
    return QStringLiteral("옛 키는 바로 못 쓰게 돼요 · 다른 기기는 그대로 열려요");
}

QString AppLocalizationsKo::vaultSettingsUnreachable() const
{
    return QStringLiteral("Velmar 서버에 닿지 않아 보관함 설정을 불러오지 못했어요.");
}

QString AppLocalizationsKo::vaultSettingsRetentionLabel() const
{
    return QStringLiteral("작업 기록 · 출력 보관");
}

QString AppLocalizationsKo::retention30() const
{
    return QStringLiteral("30일");
}

QString AppLocalizationsKo::retention90() const
{
    return QStringLiteral("90일");
}

QString AppLocalizationsKo::retention180() const
{
    return QStringLiteral("6개월");
}

QString AppLocalizationsKo::retention365() const
{
    return QStringLiteral("1년");
}

QString AppLocalizationsKo::vaultSettingsUsageLabel() const
{
    return QStringLiteral("출력 기록 쓴 양");
}

QString AppLocalizationsKo::retentionShortenTitle() const
{
    return QStringLiteral("보관 기간을 줄일까요?");
}

QString AppLocalizationsKo::retentionShorten() const
{
    return QStringLiteral("줄이기");
}

QString AppLocalizationsKo::vaultSettingsKeyChanged() const
{
    return QStringLiteral("복구 키를 바꿨어요. 옛 복구 키는 이제 쓸 수 없어요.");
}

QString AppLocalizationsKo::changeKeyTitle() const
{
    return QStringLiteral("복구 키 바꾸기");
}

QString AppLocalizationsKo::changeKeyStepNew() const
{
    return QStringLiteral("새 복구 키");
}

QString AppLocalizationsKo::changeKeyBody() const
{
    return QStringLiteral("새 복구 키를 보관해 주세요. 「바꾸기」를 누르기 전에 그만두면 지금 복구 키를 그대로 써요.");
}

QString AppLocalizationsKo::changeKeyWarn() const
{
    return QStringLiteral("바꾸면 옛 복구 키는 쓸 수 없어요. 다른 기기는 그대로 열려요.");
}

QString AppLocalizationsKo::changeKeyConfirmBody() const
{
    return QStringLiteral("복구 키의 마지막 묶음(4글자)을 넣어 주세요.");
}

QString AppLocalizationsKo::changeKeyPlaceholder() const
{
    return QStringLiteral("XXXX");
}

QString AppLocalizationsKo::changeKeyWrong() const
{
    return QStringLiteral("맞지 않아요. 저장해 둔 복구 키를 다시 보세요. (이전으로 돌아가 다시 볼 수 있어요)");
}

QString AppLocalizationsKo::changeKeyBrowserHint() const
{
    return QStringLiteral("바꿀 때 브라우저가 열려 로그인을 다시 확인할 수 있어요.");
}

QString AppLocalizationsKo::changeKeyChange() const
{
    return QStringLiteral("바꾸기");
}

QString AppLocalizationsKo::accountPanelTitle() const
{
    return QStringLiteral("계정");
}

QString AppLocalizationsKo::accountPanelSubtitle() const
{
    return QStringLiteral("이 계정으로 Velmar Kestrow도 써요. 이름 · 비밀번호는 계정 관리(브라우저)에서 바꿔요.");
}

QString AppLocalizationsKo::accountEmail() const
{
    return QStringLiteral("이메일");
}

QString AppLocalizationsKo::accountDisplayName() const
{
    return QStringLiteral("표시 이름");
}

QString AppLocalizationsKo::accountManage() const
{
    return QStringLiteral("계정 관리");
}

QString AppLocalizationsKo::accountLogout() const
{
    return QStringLiteral("로그아웃");
}

QString AppLocalizationsKo::accountSyncTitle() const
{
    return QStringLiteral("동기화");
}

QString AppLocalizationsKo::accountSyncChoose() const
{
    return QStringLiteral("고르기");
}

QString AppLocalizationsKo::logoutTitle() const
{
    return QStringLiteral("로그아웃할까요?");
}

QString AppLocalizationsKo::logoutBodyNoSessions() const
{
    return QStringLiteral("· 이 기기에 둔 보관함 열쇠를 지워요\n· 다시 로그인하면 복구 키를 넣어야 해요");
}

QString AppLocalizationsKo::devicesTitle() const
{
    return QStringLiteral("기기");
}

QString AppLocalizationsKo::devicesColName() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::devicesColKind() const
{
    return QStringLiteral("종류");
}

QString AppLocalizationsKo::devicesColLastSeen() const
{
    return QStringLiteral("마지막 접속");
}

QString AppLocalizationsKo::devicesColVault() const
{
    return QStringLiteral("보관함 연 때");
}

QString AppLocalizationsKo::devicesNoName() const
{
    return QStringLiteral("이름 없음");
}

QString AppLocalizationsKo::devicesThisDevice() const
{
    return QStringLiteral("이 기기");
}

QString AppLocalizationsKo::devicesNotOpened() const
{
    return QStringLiteral("아직 안 엶");
}

QString AppLocalizationsKo::devicesRevokeBody() const
{
    return QStringLiteral("그 기기의 로그인이 끊겨요. 그 기기에서 다시 쓰려면 다시 로그인하고 복구 키로 보관함을 열어야 해요.");
}

QString AppLocalizationsKo::devicesRevoke() const
{
    return QStringLiteral("해제");
}

QString AppLocalizationsKo::devicesListFailed() const
{
    return QStringLiteral("기기 목록을 받지 못했어요.");
}

QString AppLocalizationsKo::devicesReload() const
{
    return QStringLiteral("다시 받기");
}

// Host editor, key dialogs, keys, known hosts and secrets tabs

QString AppLocalizationsKo::hostNewTitle() const
{
    return QStringLiteral("새 호스트");
}

QString AppLocalizationsKo::hostNameLabel() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::hostNameHint() const
{
    return QStringLiteral("web-1");
}

QString AppLocalizationsKo::hostAddressPortLabel() const
{
    return QStringLiteral("주소 · 포트");
}

QString AppLocalizationsKo::hostAddressHint() const
{
    return QStringLiteral("호스트 이름 또는 IP");
}

QString AppLocalizationsKo::hostUserLabel() const
{
    return QStringLiteral("사용자");
}

QString AppLocalizationsKo::hostUserHint() const
{
    return QStringLiteral("root");
}

QString AppLocalizationsKo::hostAuthLabel() const
{
    return QStringLiteral("인증");
}

QString AppLocalizationsKo::hostAuthPassword() const
{
    return QStringLiteral("비밀번호");
}

QString AppLocalizationsKo::hostAuthKey() const
{
    return QStringLiteral("SSH 키");
}

QString AppLocalizationsKo::hostSavePassword() const
{
    return QStringLiteral("비밀번호 저장(보관함에 암호화)");
}

QString AppLocalizationsKo::hostAskPassword() const
{
    return QStringLiteral("저장하지 않으면 접속할 때마다 물어요.");
}

QString AppLocalizationsKo::hostGradeLabel() const
{
    return QStringLiteral("등급");
}

QString AppLocalizationsKo::hostGradeHintDevelopment() const
{
    return QStringLiteral("AI 가 세션을 열고 입력할 수 있어요.");
}

QString AppLocalizationsKo::hostGradeHintStaging() const
{
    return QStringLiteral("AI 는 세션을 열 수 있고, 입력은 작업 모드에서만 해요.");
}

QString AppLocalizationsKo::hostGradeHintProduction() const
{
    return QStringLiteral("AI 는 작업 신청 → 사람 확인을 받아야 세션을 열고 입력할 수 있어요.");
}

QString AppLocalizationsKo::hostGroupLabel() const
{
    return QStringLiteral("그룹");
}

QString AppLocalizationsKo::hostNoGroup() const
{
    return QStringLiteral("그룹 없음");
}

QString AppLocalizationsKo::hostTagsLabel() const
{
    return QStringLiteral("태그");
}

QString AppLocalizationsKo::hostTagHint() const
{
    return QStringLiteral("태그 넣기 (Enter · 이미 쓴 태그 자동 완성)");
}

QString AppLocalizationsKo::hostTagLimit() const
{
    return QStringLiteral("태그는 20개까지예요.");
}

QString AppLocalizationsKo::hostAiLabel() const
{
    return QStringLiteral("AI 용 계정");
}

QString AppLocalizationsKo::hostAiHint() const
{
    return QStringLiteral("권한 낮은 계정을 따로 두면, AI 는 이 계정으로 작업 신청 없이 일해요. 막는 일은 서버의 그 계정 권한이 해요.");
}

QString AppLocalizationsKo::hostAiUserHint() const
{
    return QStringLiteral("사용자 (비우면 없음)");
}

QString AppLocalizationsKo::hostMemoLabel() const
{
    return QStringLiteral("메모");
}

QString AppLocalizationsKo::hostMovedWarn() const
{
    return QStringLiteral("주소 · 포트를 바꾸면 다음 접속 때 저장된 비밀번호를 보내기 전에 한 번 더 확인해요.");
}

QString AppLocalizationsKo::hostInvalid() const
{
    return QStringLiteral("이름 · 주소 · 포트(1~65535) · 사용자 · (키 인증이면) 키를 확인해 주세요.");
}

QString AppLocalizationsKo::hostHistory() const
{
    return QStringLiteral("이력");
}

QString AppLocalizationsKo::hostSave() const
{
    return QStringLiteral("저장");
}

QString AppLocalizationsKo::hostPasswordStored() const
{
    return QStringLiteral("••••••••");
}

QString AppLocalizationsKo::hostPasswordChange() const
{
    return QStringLiteral("바꾸기");
}

QString AppLocalizationsKo::hostPasswordHint() const
{
    return QStringLiteral("비밀번호");
}

QString AppLocalizationsKo::hostNoKeys() const
{
    return QStringLiteral("키가 없어요 — 호스트 › 키 에서 먼저 더해 주세요.");
}

QString AppLocalizationsKo::hostPickKey() const
{
    return QStringLiteral("키 고르기");
}

QString AppLocalizationsKo::keyModeImport() const
{
    return QStringLiteral("가져오기");
}

QString AppLocalizationsKo::keyModeGenerate() const
{
    return QStringLiteral("새로 만들기 (ed25519)");
}

QString AppLocalizationsKo::keyNameHint() const
{
    return QStringLiteral("예: 집 노트북 키");
}

QString AppLocalizationsKo::keyPrivateLabel() const
{
    return QStringLiteral("개인키");
}

QString AppLocalizationsKo::keyFromFile() const
{
    return QStringLiteral("파일에서");
}

QString AppLocalizationsKo::keyPrivateHint() const
{
    return QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n… 를 붙여 넣거나 「파일에서」");
}

QString AppLocalizationsKo::keyPassphraseOptional() const
{
    return QStringLiteral("키 암호 (선택)");
}

QString AppLocalizationsKo::keyPassphraseLabel() const
{
    return QStringLiteral("키 암호");
}

QString AppLocalizationsKo::keySavePassphrase() const
{
    return QStringLiteral("키 암호 저장(보관함에 암호화)");
}

QString AppLocalizationsKo::keyMissing() const
{
    return QStringLiteral("이름과 개인키를 넣어 주세요.");
}

QString AppLocalizationsKo::keyNeedsPassphrase() const
{
    return QStringLiteral("키 암호가 있는 키예요. 키 암호를 넣어 주세요.");
}

QString AppLocalizationsKo::keyWrongPassphrase() const
{
    return QStringLiteral("키 암호가 맞지 않아요.");
}

QString AppLocalizationsKo::keyUnreadable() const
{
    return QStringLiteral("읽을 수 없는 키예요. OpenSSH(ed25519 · RSA · ECDSA) · PEM(RSA · EC) 형식만 돼요.");
}

QString AppLocalizationsKo::keyGenerate() const
{
    return QStringLiteral("만들기");
}

QString AppLocalizationsKo::keyMadeBody() const
{
    return QStringLiteral("이 공개키를 접속할 서버의 ~/.ssh/authorized_keys 에 한 줄로 넣으세요. 개인키는 보관함에 있어요.");
}

QString AppLocalizationsKo::keyCopyPublic() const
{
    return QStringLiteral("공개키 복사");
}

QString AppLocalizationsKo::deployTitle() const
{
    return QStringLiteral("배포 토큰 넣기");
}

QString AppLocalizationsKo::deployBody() const
{
    return QStringLiteral("https 저장소를 서버가 받을 때 쓰는 읽기 전용 토큰이에요(gitlab: Settings › Repository › Deploy tokens · read_repository 만). AI 는 토큰을 보지 못하고, install_deploy_token 이 그 서버에만 넣어요.");
}

QString AppLocalizationsKo::deployHostLabel() const
{
    return QStringLiteral("서버(호스트)");
}

QString AppLocalizationsKo::deployNoHost() const
{
    return QStringLiteral("먼저 호스트를 더해 주세요.");
}

QString AppLocalizationsKo::deployRepoLabel() const
{
    return QStringLiteral("저장소 주소(https · 계정 없이)");
}

QString AppLocalizationsKo::deployRepoHint() const
{
    return QStringLiteral("https://gitlab.example.com/group/app.git");
}

QString AppLocalizationsKo::deployUserLabel() const
{
    return QStringLiteral("토큰 사용자 이름");
}

QString AppLocalizationsKo::deployUserHint() const
{
    return QStringLiteral("gitlab+deploy-token-12");
}

QString AppLocalizationsKo::deployTokenLabel() const
{
    return QStringLiteral("토큰");
}

QString AppLocalizationsKo::deployBadRepo() const
{
    return QStringLiteral("https://호스트/경로 꼴로 써 주세요 — 계정 · 토큰 · ? 는 넣지 않아요.");
}

QString AppLocalizationsKo::deployBadToken() const
{
    return QStringLiteral("토큰 사용자 이름과 토큰(8자 이상)을 넣어 주세요.");
}

QString AppLocalizationsKo::deployEntryName(const QString &hostName, const QString &path) const
{
    return QStringLiteral("배포 토큰 · ") % hostName % QStringLiteral(" · ") % path;
}

QString AppLocalizationsKo::hostsPageTitle() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::hostsPageSubtitle() const
{
    return QStringLiteral("저장된 SSH 서버 — 이 계정의 모든 터미널에 같이 보여요");
}

QString AppLocalizationsKo::hostsTabHosts() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::hostsEmptyTitle() const
{
    return QStringLiteral("호스트가 없어요");
}

QString AppLocalizationsKo::hostsEmptyHint() const
{
    return QStringLiteral("접속할 서버를 더하면 여기에 보여요. 다른 기기에서 더한 호스트도 저절로 보여요.");
}

QString AppLocalizationsKo::hostsNew() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::hostsEdit() const
{
    return QStringLiteral("고치기");
}

QString AppLocalizationsKo::hostsTabKeys() const
{
    return QStringLiteral("키");
}

QString AppLocalizationsKo::hostsTabKnown() const
{
    return QStringLiteral("서버 지문");
}

QString AppLocalizationsKo::hostsTabSecrets() const
{
    return QStringLiteral("비밀");
}

QString AppLocalizationsKo::keysHeadName() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::keysHeadKind() const
{
    return QStringLiteral("종류");
}

QString AppLocalizationsKo::keysHeadPassphrase() const
{
    return QStringLiteral("키 암호");
}

QString AppLocalizationsKo::keysKindToken() const
{
    return QStringLiteral("배포 토큰");
}

QString AppLocalizationsKo::keysPassStored() const
{
    return QStringLiteral("있음 · 저장됨");
}

QString AppLocalizationsKo::keysPassAsk() const
{
    return QStringLiteral("있음 · 접속 때 물어요");
}

QString AppLocalizationsKo::keysPassNone() const
{
    return QStringLiteral("없음");
}

QString AppLocalizationsKo::keysTokenUser(const QString &user) const
{
    return QStringLiteral("사용자 ") % user;
}

QString AppLocalizationsKo::keysExport() const
{
    return QStringLiteral("내보내기");
}

QString AppLocalizationsKo::keysMore() const
{
    return QStringLiteral("더 보기");
}

QString AppLocalizationsKo::deleteAction() const
{
    return QStringLiteral("지우기");
}

QString AppLocalizationsKo::keyDeleteUnused() const
{
    return QStringLiteral("지운 키는 이력에서 되살릴 수 있어요.");
}

QString AppLocalizationsKo::keyExportBody() const
{
    return QStringLiteral("개인키를 파일로 저장해요. 브라우저에서 로그인을 한 번 더 확인한 뒤 저장할 곳을 골라요.");
}

QString AppLocalizationsKo::keyExportWaiting() const
{
    return QStringLiteral("브라우저에서 로그인을 다시 확인하는 중이에요…");
}

QString AppLocalizationsKo::keyExportSave() const
{
    return QStringLiteral("파일로 저장");
}

QString AppLocalizationsKo::fileWriteFailed(const QString &reason) const
{
    return QStringLiteral("파일을 저장하지 못했어요: ") % reason;
}

QString AppLocalizationsKo::knownDeleteBody() const
{
    return QStringLiteral("다음 접속 때 새 지문을 다시 확인해요.");
}

QString AppLocalizationsKo::secretsEmptyTitle() const
{
    return QStringLiteral("비밀 묶음이 없어요");
}

QString AppLocalizationsKo::secretsEmptyHint() const
{
    return QStringLiteral("서버 secrets.yaml 에 들어갈 운영 비밀 값(DB 주소 · API 키)을 Kestrow 환경마다 한 묶음씩 둬요. AI 가 서버를 세팅할 때 이 값으로 secrets.yaml 을 써요 — AI 에게 값은 보이지 않아요.");
}

QString AppLocalizationsKo::secretsNewSet() const
{
    return QStringLiteral("비밀 묶음");
}

QString AppLocalizationsKo::secretsHelpVault() const
{
    return QStringLiteral("값은 보관함(이 계정의 기기들)에만 있고 서버는 암호문만 받아요. AI 는 키 이름 · 채워짐만 보고, 값이 결과 · 출력 · 기록에 나오면 •••• 로 가려져요.");
}

QString AppLocalizationsKo::secretsHelpRandom() const
{
    return QStringLiteral("AI 는 빈 키에 무작위 값을 만들어 넣을 수 있지만(세션 서명 같은 것), 이미 있는 값은 바꾸지 못해요. 결제 · 메일 · DB 비밀번호처럼 밖에서 받은 값은 여기서 넣어요.");
}

QString AppLocalizationsKo::secretsShortWarn() const
{
    return QStringLiteral("8자보다 짧은 값은 출력에서 가리지 않아요 — 비밀 값은 8자 이상으로 써 주세요.");
}

QString AppLocalizationsKo::secretsRename() const
{
    return QStringLiteral("이름 바꾸기");
}

QString AppLocalizationsKo::secretsHeadKey() const
{
    return QStringLiteral("키");
}

QString AppLocalizationsKo::secretsHeadValue() const
{
    return QStringLiteral("값");
}

QString AppLocalizationsKo::secretsFilledCell() const
{
    return QStringLiteral("••••••••");
}

QString AppLocalizationsKo::secretsEmptyCell() const
{
    return QStringLiteral("비어 있음");
}

QString AppLocalizationsKo::secretsChange() const
{
    return QStringLiteral("값 바꾸기");
}

QString AppLocalizationsKo::secretsPut() const
{
    return QStringLiteral("값 넣기");
}

QString AppLocalizationsKo::secretsNoKeys() const
{
    return QStringLiteral("키가 없어요 — 「키 더하기」 로 설정 경로를 넣거나 AI 가 저장소의 비밀 목록으로 채워요.");
}

QString AppLocalizationsKo::secretsDeleteKeyBody() const
{
    return QStringLiteral("이 키의 값이 지워져요. 이미 서버에 쓴 .env 는 그대로예요.");
}

QString AppLocalizationsKo::secretsDeleteSetBody() const
{
    return QStringLiteral("이 묶음의 값이 모두 지워져요. 이미 서버에 쓴 .env 는 그대로예요.");
}

QString AppLocalizationsKo::secretsSetCreateTitle() const
{
    return QStringLiteral("비밀 묶음 만들기");
}

QString AppLocalizationsKo::secretsSetCreateBody() const
{
    return QStringLiteral("Kestrow 프로젝트 · 환경 하나에 묶음 하나예요. 스테이징 · 운영은 따로 만들어요.");
}

QString AppLocalizationsKo::secretsProjectLabel() const
{
    return QStringLiteral("Kestrow 프로젝트 id");
}

QString AppLocalizationsKo::secretsProjectHint() const
{
    return QStringLiteral("p-today");
}

QString AppLocalizationsKo::secretsEnvLabel() const
{
    return QStringLiteral("환경 번호");
}

QString AppLocalizationsKo::secretsEnvHint() const
{
    return QStringLiteral("ENV-2");
}

QString AppLocalizationsKo::secretsNameHint() const
{
    return QStringLiteral("비우면 프로젝트/환경");
}

QString AppLocalizationsKo::secretsCreate() const
{
    return QStringLiteral("만들기");
}

QString AppLocalizationsKo::secretsBadIds() const
{
    return QStringLiteral("프로젝트 id · 환경 번호는 영문 · 숫자 · - _ . 로 써 주세요.");
}

QString AppLocalizationsKo::secretsSetExists() const
{
    return QStringLiteral("이 프로젝트 · 환경의 묶음이 이미 있어요.");
}

QString AppLocalizationsKo::secretsKeyLabel() const
{
    return QStringLiteral("설정 경로");
}

QString AppLocalizationsKo::secretsKeyHint() const
{
    return QStringLiteral("velmar-db.connections.main.options.url");
}

QString AppLocalizationsKo::secretsValueLabel() const
{
    return QStringLiteral("값");
}

QString AppLocalizationsKo::secretsPaste() const
{
    return QStringLiteral("붙여넣기");
}

QString AppLocalizationsKo::secretsReveal() const
{
    return QStringLiteral("보기");
}

QString AppLocalizationsKo::secretsHide() const
{
    return QStringLiteral("숨기기");
}

QString AppLocalizationsKo::secretsValueHint() const
{
    return QStringLiteral("붙여 넣기 · 비우면 「비어 있음」");
}

QString AppLocalizationsKo::secretsPasteNote() const
{
    return QStringLiteral("PEM 키처럼 여러 줄인 값은 「붙여넣기」로 넣거나 「보기」에서 고쳐요 — 숨김 칸에 직접 붙여 넣으면 줄바꿈이 지워져요.");
}

QString AppLocalizationsKo::secretsBadKey() const
{
    return QStringLiteral("키는 설정 경로로 써 주세요 — 예: velmar-db.connections.main.options.url (저장소에서 npx velmar config secrets 가 알려 줘요).");
}

// Session view, paste and pane status

QString AppLocalizationsKo::paneStatusConnected() const
{
    return QStringLiteral("연결됨");
}

QString AppLocalizationsKo::paneRunning(const QString &program) const
{
    return QStringLiteral("실행 중: ") % program;
}

QString AppLocalizationsKo::paneStatusConnecting() const
{
    return QStringLiteral("접속 중");
}

QString AppLocalizationsKo::paneStatusBroken() const
{
    return QStringLiteral("연결 안 됨");
}

QString AppLocalizationsKo::paneStatusEnded() const
{
    return QStringLiteral("끝남");
}

QString AppLocalizationsKo::paneTitleThisMachine() const
{
    return QStringLiteral("이 기기");
}

QString AppLocalizationsKo::paneTitleHost() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::paneTitleHostGone() const
{
    return QStringLiteral("지워진 호스트");
}

QString AppLocalizationsKo::pasteBody() const
{
    return QStringLiteral("줄마다 바로 실행될 수 있어요.");
}

QString AppLocalizationsKo::pasteConfirm() const
{
    return QStringLiteral("붙여넣기");
}

QString AppLocalizationsKo::sessionReconnect() const
{
    return QStringLiteral("다시 연결");
}

QString AppLocalizationsKo::previewSample() const
{
    return QStringLiteral("한글 출력 미리 보기 — 가나다라 ABC 0123");
}

// --- Host picker and the close and quit guards ---

QString AppLocalizationsKo::pickerThisMachine() const
{
    return QStringLiteral("이 기기");
}

QString AppLocalizationsKo::pickerLocalTerminal() const
{
    return QStringLiteral("로컬 터미널");
}

QString AppLocalizationsKo::pickerNoGroup() const
{
    return QStringLiteral("그룹 없음");
}

QString AppLocalizationsKo::closeTitle() const
{
    return QStringLiteral("창을 닫을까요?");
}

QString AppLocalizationsKo::closeKeepLine() const
{
    return QStringLiteral("· 트레이에 남기기 — 창만 닫고 터널링 · 세션은 계속 돌아요. 트레이 아이콘의 메뉴나 앱을 다시 실행해 창을 다시 열어요.");
}

QString AppLocalizationsKo::closeQuitLine() const
{
    return QStringLiteral("· 끄기 — 앱을 꺼요. 터널링 · 세션 · AI 연결이 모두 닫혀요.");
}

QString AppLocalizationsKo::closeDontAsk() const
{
    return QStringLiteral("다시 묻지 않기 (설정 › 일반에서 바꿀 수 있어요)");
}

QString AppLocalizationsKo::closeNoTrayLine() const
{
    return QStringLiteral("· 이 데스크톱에는 시스템 트레이가 없어 창만 닫아 둘 수 없어요 — 닫으면 다시 열 곳이 없어요.");
}

QString AppLocalizationsKo::closeKeep() const
{
    return QStringLiteral("트레이에 남기기");
}

QString AppLocalizationsKo::closeQuit() const
{
    return QStringLiteral("끄기");
}

QString AppLocalizationsKo::quitTitle() const
{
    return QStringLiteral("Velmar 터미널을 끌까요?");
}

QString AppLocalizationsKo::logoutHoldReason() const
{
    return QStringLiteral("터미널 세션이 실행 중이에요");
}

QString AppLocalizationsKo::closeRunningTitle() const
{
    return QStringLiteral("실행 중인 프로그램이 있어요");
}

QString AppLocalizationsKo::closeRunningProgram(const QString &program) const
{
    return QStringLiteral("「") % program % QStringLiteral("」 이(가) 아직 실행 중이에요. 닫으면 끝나요.");
}

QString AppLocalizationsKo::closeRunningUnnamed() const
{
    return QStringLiteral("프로그램이 아직 실행 중이에요. 닫으면 끝나요.");
}

QString AppLocalizationsKo::closeRunningHost(const QString &hostName) const
{
    return QStringLiteral("「") % hostName % QStringLiteral("」 에 접속해 있어요. 닫으면 연결이 끝나요.");
}

QString AppLocalizationsKo::closeRunningHostProgram(const QString &program, const QString &hostName) const
{
    return QStringLiteral("「") % program % QStringLiteral("」 이(가) 「") % hostName
           % QStringLiteral("」 에서 아직 실행 중이에요. 닫으면 연결이 끝나요.");
}

QString AppLocalizationsKo::closeRunningSeveral() const
{
    return QStringLiteral("이 탭에서 아직 실행 중이에요. 닫으면 모두 끝나요.");
}

QString AppLocalizationsKo::closeRunningItem(const QString &program, const QString &where) const
{
    if (program.isEmpty())
        return QStringLiteral("· ") % where;
    return QStringLiteral("· ") % program % QStringLiteral(" — ") % where;
}

QString AppLocalizationsKo::closeRunningSomeProgram() const
{
    return QStringLiteral("이름 모를 프로그램");
}

QString AppLocalizationsKo::closeRunningConnection(const QString &hostName) const
{
    return hostName % QStringLiteral(" 연결");
}

QString AppLocalizationsKo::closeRunningConfirm() const
{
    return QStringLiteral("닫기");
}

// --- Work board: waiting cards, the active list, the work request dialog and host-key cards ---

QString AppLocalizationsKo::workConfirm() const
{
    return QStringLiteral("확인");
}

QString AppLocalizationsKo::workDetails() const
{
    return QStringLiteral("자세히");
}

QString AppLocalizationsKo::workReject() const
{
    return QStringLiteral("거절");
}

QString AppLocalizationsKo::workDecline() const
{
    return QStringLiteral("안 늘림");
}

QString AppLocalizationsKo::workEndNow() const
{
    return QStringLiteral("지금 끝내기");
}

QString AppLocalizationsKo::workStatePending() const
{
    return QStringLiteral("확인 대기");
}

QString AppLocalizationsKo::workStateRejected() const
{
    return QStringLiteral("거절함");
}

QString AppLocalizationsKo::workStateEnded() const
{
    return QStringLiteral("끝남");
}

QString AppLocalizationsKo::workRowHosts() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::workRowPurpose() const
{
    return QStringLiteral("목적");
}

QString AppLocalizationsKo::workRowSteps() const
{
    return QStringLiteral("단계");
}

QString AppLocalizationsKo::workRowRollback() const
{
    return QStringLiteral("되돌리는 법");
}

QString AppLocalizationsKo::workRowUpload() const
{
    return QStringLiteral("올릴 폴더");
}

QString AppLocalizationsKo::workRowTime() const
{
    return QStringLiteral("시간");
}

QString AppLocalizationsKo::workTimeNote() const
{
    return QStringLiteral("최대 2시간 · 확인하면 이 AI · 이 호스트에만 입력이 열려요");
}

QString AppLocalizationsKo::workRejectHint() const
{
    return QStringLiteral("거절 이유 (선택 · AI 에게 그대로 가요)");
}

QString AppLocalizationsKo::workActiveHeading() const
{
    return QStringLiteral("작업 모드");
}

QString AppLocalizationsKo::workThisMachine() const
{
    return QStringLiteral("이 기기");
}

QString AppLocalizationsKo::workAskedMinutes(qint64 minutes) const
{
    return num(minutes) % QStringLiteral("분 (신청)");
}

QString AppLocalizationsKo::workMoreReason(const QString &reason) const
{
    return QStringLiteral("「") % reason % QStringLiteral("」");
}

QString AppLocalizationsKo::workActiveRow(const QString &aiName, qint64 minutesLeft) const
{
    return QStringLiteral("◆ ") % aiName % QStringLiteral(" · 작업 모드 · ") % num(minutesLeft) % QStringLiteral("분 남음");
}

QString AppLocalizationsKo::workStep(qint64 number, const QString &step) const
{
    return num(number) % QStringLiteral(". ") % step;
}

QString AppLocalizationsKo::hostKeyTrust() const
{
    return QStringLiteral("지문 믿기");
}

QString AppLocalizationsKo::hostKeyReject() const
{
    return QStringLiteral("거절");
}

QString AppLocalizationsKo::hostKeyHint() const
{
    return QStringLiteral("git 서버 관리 화면(gitlab 은 도움말 › SSH 지문)에 적힌 지문과 같은지 보고 믿어 주세요 · 믿으면 그 서버의 known_hosts 에 이 줄이 들어가요.");
}

// ---- Pairing dialog

QString AppLocalizationsKo::pairTitle() const
{
    return QStringLiteral("AI 가 연결을 요청해요");
}

QString AppLocalizationsKo::pairNameLabel() const
{
    return QStringLiteral("이름 (스스로 밝힘)");
}

QString AppLocalizationsKo::pairExeLabel() const
{
    return QStringLiteral("실행 파일");
}

QString AppLocalizationsKo::pairSigLabel() const
{
    return QStringLiteral("서명");
}

QString AppLocalizationsKo::pairUnknown() const
{
    return QStringLiteral("알 수 없음");
}

QString AppLocalizationsKo::pairSigNone() const
{
    return QStringLiteral("서명 없음");
}

QString AppLocalizationsKo::pairSigInvalid() const
{
    return QStringLiteral("서명이 맞지 않음");
}

QString AppLocalizationsKo::pairSigAdhoc() const
{
    return QStringLiteral("임시 서명 (개발자 확인 없음)");
}

QString AppLocalizationsKo::pairBadSignature() const
{
    return QStringLiteral("실행 파일이 서명되지 않았거나 서명이 맞지 않아요. 직접 띄운 게 아니라면 거절하세요.");
}

QString AppLocalizationsKo::pairAllowBody() const
{
    return QStringLiteral("허용하면 이 AI 는 이 기기의 velmar-term 도구를 쓸 수 있어요. 운영 서버는 작업 신청이 필요해요.");
}

QString AppLocalizationsKo::pairDeny() const
{
    return QStringLiteral("거절");
}

QString AppLocalizationsKo::pairAllow() const
{
    return QStringLiteral("허용");
}

QString AppLocalizationsKo::pairAllowOnce() const
{
    return QStringLiteral("이번 연결만 허용");
}

// Terminal page without tabs

QString AppLocalizationsKo::terminalEmptyTitle() const
{
    return QStringLiteral("열린 세션이 없어요");
}

QString AppLocalizationsKo::terminalEmptyHint() const
{
    return QStringLiteral("탭 줄의 + 로 이 기기 터미널을, ⌘T 로 호스트를 열어요");
}

QString AppLocalizationsKo::terminalOpenLocal() const
{
    return QStringLiteral("이 기기 터미널 열기");
}

// Log rows and session output

QString AppLocalizationsKo::logTypeLabel(int kind) const
{
    static const char16_t *const labels[] = {
        u"기록 읽기",
        u"명령",
        u"입력",
        u"세션 열기",
        u"세션 닫기",
        u"작업 신청",
        u"작업 확인",
        u"작업 거절",
        u"작업 늘리기",
        u"작업 끝",
        u"즉시 멈춤",
        u"다시 허용",
        u"가로채기",
        u"AI 에게 돌려주기",
        u"짝 맺기",
        u"짝 풀기",
        u"결과 보고",
        u"서버 지문 저장",
        u"터널링 켬",
        u"터널링 끔",
        u"내 IP 로 SSH 열기",
        u"내 IP 로 연 SSH 닫기",
        u"DNS 레코드 만들기",
        u"DNS 레코드 고치기",
        u"DNS 레코드 지우기",
        u"캐시 지우기",
        u"공격 대응 모드 켬",
        u"공격 대응 모드 끔",
        u"IP 규칙 만들기",
        u"IP 규칙 지우기",
        u"Kestrow 짝",
        u"비밀 값 만들기",
        u"비밀 파일 쓰기",
        u"파일 올리기",
        u"배포 키",
    };
    if (kind < 0 || kind >= int(std::size(labels)))
        return {};
    return QString::fromUtf16(labels[kind]);
}

QString AppLocalizationsKo::logsMe() const
{
    return QStringLiteral("나");
}

QString AppLocalizationsKo::logsAiActor(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName;
}

QString AppLocalizationsKo::logsOtherMachine() const
{
    return QStringLiteral(" · 다른 기기");
}

QString AppLocalizationsKo::logsNoValue() const
{
    return QStringLiteral("—");
}

QString AppLocalizationsKo::logsWorkRunning() const
{
    return QStringLiteral("작업 모드 진행 중");
}

QString AppLocalizationsKo::logsMinutes(qint64 minutes) const
{
    return num(minutes) % QStringLiteral("분");
}

QString AppLocalizationsKo::logsQuoted(const QString &text) const
{
    return QStringLiteral("「") % text % QStringLiteral("」");
}

QString AppLocalizationsKo::outputSealedNote() const
{
    return QStringLiteral("고칠 수 없는 기록이에요 · 서버에 암호문으로 · 운영자는 볼 수 없어요");
}

QString AppLocalizationsKo::outputSecretsNote() const
{
    return QStringLiteral("출력에는 비밀이 가려지지 않은 채 있어요(감사용) — 보관함 키가 있는 기기에서만 풀려요.");
}

QString AppLocalizationsKo::outputLoading() const
{
    return QStringLiteral("출력을 받아 푸는 중…");
}

QString AppLocalizationsKo::outputFindHint() const
{
    return QStringLiteral("출력에서 찾기");
}

QString AppLocalizationsKo::outputFindNone() const
{
    return QStringLiteral("찾는 글이 없어요");
}

QString AppLocalizationsKo::pickerFindHint() const
{
    return QStringLiteral("입력해서 찾기");
}

QString AppLocalizationsKo::pickerFindNone() const
{
    return QStringLiteral("맞는 항목이 없어요");
}

QString AppLocalizationsKo::outputNoCommands() const
{
    return QStringLiteral("기록된 명령이 없어요 — 사람이 친 명령은 셸 통합이 생기면 남아요.");
}

QString AppLocalizationsKo::outputPrunedLimit() const
{
    return QStringLiteral("이 세션의 출력은 지워졌어요 (계정 한도 10GB · 오래된 것부터). 명령과 결과 기록은 남아 있어요.");
}

QString AppLocalizationsKo::outputPrunedAge() const
{
    return QStringLiteral("이 세션의 출력은 보관 기간이 지나 지워졌어요. 명령과 결과 기록은 남아 있어요.");
}

QString AppLocalizationsKo::outputNoneTitle() const
{
    return QStringLiteral("이 세션의 출력이 없어요");
}

QString AppLocalizationsKo::outputNoneBody() const
{
    return QStringLiteral("보관 기간이 지났거나 아직 올라오지 않았어요.");
}

QString AppLocalizationsKo::outputTruncated() const
{
    return QStringLiteral("너무 길어 앞부분 64MB 만 보여요.");
}

QString AppLocalizationsKo::outputLive() const
{
    return QStringLiteral("아직 열려 있는 세션이에요 — 새 출력이 오면 이어 붙여요.");
}

// Hosts page, group sidebar, batch and group dialogs

QString AppLocalizationsKo::hostsSearchHint() const
{
    return QStringLiteral("이름 · 주소 · 메모 · #태그로 찾기");
}

QString AppLocalizationsKo::hostsAll() const
{
    return QStringLiteral("전체");
}

QString AppLocalizationsKo::hostsHelp() const
{
    return QStringLiteral("두 번 누르면(또는 Enter) 터미널에 새 탭으로 접속 · 끌어서 왼쪽 그룹으로 옮겨요 · 줄 끝 메뉴에서 고치기 · 이력 · 지우기");
}

QString AppLocalizationsKo::hostsBadgeEc2() const
{
    return QStringLiteral("EC2");
}

QString AppLocalizationsKo::hostsBadgeConflict() const
{
    return QStringLiteral("충돌");
}

QString AppLocalizationsKo::hostsBadgeOpen() const
{
    return QStringLiteral("열림");
}

QString AppLocalizationsKo::hostsConnect() const
{
    return QStringLiteral("접속");
}

QString AppLocalizationsKo::hostsMenu() const
{
    return QStringLiteral("호스트 메뉴");
}

QString AppLocalizationsKo::hostDeleteBody() const
{
    return QStringLiteral("지운 호스트는 이력에서 되살릴 수 있어요. 다른 기기에서도 지워져요.");
}

QString AppLocalizationsKo::hostBatchNote() const
{
    return QStringLiteral("바꿀 것만 고르세요 — 「그대로」는 손대지 않아요. 이름 · 주소 · 사용자 이름은 하나씩 고쳐요.");
}

QString AppLocalizationsKo::groupsNew() const
{
    return QStringLiteral("그룹");
}

QString AppLocalizationsKo::groupEditTooltip() const
{
    return QStringLiteral("그룹 고치기");
}

QString AppLocalizationsKo::batchKeep() const
{
    return QStringLiteral("그대로");
}

QString AppLocalizationsKo::batchPort() const
{
    return QStringLiteral("SSH 포트");
}

QString AppLocalizationsKo::batchNoKeys() const
{
    return QStringLiteral("보관함에 SSH 키가 없어요 — 호스트 › 키 에서 .pem 을 가져오면 골라요.");
}

QString AppLocalizationsKo::batchPasswordHint() const
{
    return QStringLiteral("비밀번호 (비우면 접속할 때마다 물어요)");
}

QString AppLocalizationsKo::batchPasswordNote() const
{
    return QStringLiteral("보관함에 암호문으로 두어요 — 화면과 AI 에게는 보이지 않아요.");
}

QString AppLocalizationsKo::groupNewTitle() const
{
    return QStringLiteral("새 그룹");
}

QString AppLocalizationsKo::groupEditTitle() const
{
    return QStringLiteral("그룹");
}

QString AppLocalizationsKo::groupTop() const
{
    return QStringLiteral("맨 위");
}

QString AppLocalizationsKo::groupDeleteConfirm() const
{
    return QStringLiteral("그래도 지우기");
}

// Terminal settings page

QString AppLocalizationsKo::terminalPreviewLabel() const
{
    return QStringLiteral("미리 보기 — 바꾸면 열린 세션에도 바로");
}

// SSH login prompts

QString AppLocalizationsKo::sshTrustTitle(const QString &hostName) const
{
    return hostName % QStringLiteral(" — 처음 보는 서버예요");
}

QString AppLocalizationsKo::sshTrustBody() const
{
    return QStringLiteral("이 지문이 서버의 것이 맞는지 확인하세요(서버에서 ssh-keygen -lf /etc/ssh/ssh_host_*_key.pub). 신뢰하면 저장하고, 다음부터는 같은 지문일 때만 연결해요.");
}

QString AppLocalizationsKo::sshServerFingerprint() const
{
    return QStringLiteral("서버 지문");
}

QString AppLocalizationsKo::sshTrustConfirm() const
{
    return QStringLiteral("신뢰하고 연결");
}

QString AppLocalizationsKo::sshChangedBody() const
{
    return QStringLiteral("연결을 끊었어요. 서버를 다시 설치했다면 지문 목록에서 그 줄을 지운 뒤 다시 접속하세요.");
}

QString AppLocalizationsKo::sshChangedWarning() const
{
    return QStringLiteral("누군가 중간에서 가로채고 있을 수도 있어요. 확실하지 않으면 접속하지 마세요.");
}

QString AppLocalizationsKo::sshStoredFingerprint() const
{
    return QStringLiteral("저장된 지문");
}

QString AppLocalizationsKo::sshShownFingerprint() const
{
    return QStringLiteral("지금 서버가 보인 지문");
}

QString AppLocalizationsKo::sshToKnownHosts() const
{
    return QStringLiteral("지문 목록으로");
}

QString AppLocalizationsKo::sshMovedTitle() const
{
    return QStringLiteral("주소가 바뀌었어요");
}

QString AppLocalizationsKo::sshMovedRetype() const
{
    return QStringLiteral("새로 넣기");
}

QString AppLocalizationsKo::sshMovedSend() const
{
    return QStringLiteral("보내기");
}

QString AppLocalizationsKo::sshPasswordWrong() const
{
    return QStringLiteral("비밀번호가 맞지 않았어요. 다시 넣어 주세요.");
}

QString AppLocalizationsKo::sshPassphraseWrong() const
{
    return QStringLiteral("키 암호가 맞지 않았어요. 다시 넣어 주세요.");
}

QString AppLocalizationsKo::sshPasswordHint() const
{
    return QStringLiteral("비밀번호");
}

QString AppLocalizationsKo::sshPassphraseHint() const
{
    return QStringLiteral("키 암호");
}

QString AppLocalizationsKo::sshRememberPassword() const
{
    return QStringLiteral("비밀번호 저장(보관함에 암호화)");
}

QString AppLocalizationsKo::sshRememberPassphrase() const
{
    return QStringLiteral("키 암호 저장(보관함에 암호화)");
}

QString AppLocalizationsKo::sshConnect() const
{
    return QStringLiteral("접속");
}

QString AppLocalizationsKo::sshQuestionsTitle(const QString &hostName) const
{
    return hostName % QStringLiteral(" 서버의 질문");
}

QString AppLocalizationsKo::sshQuestionsBody() const
{
    return QStringLiteral("서버가 로그인에 더 물어요(일회용 코드 등). 답은 저장하지 않아요.");
}

// ---- EC2 and SSH openings

QString AppLocalizationsKo::awsWhyOffline() const
{
    return QStringLiteral("AWS 에 닿지 않아요 — 인터넷 연결을 확인하고 다시 해요.");
}

QString AppLocalizationsKo::awsWhyThrottled() const
{
    return QStringLiteral("AWS 가 잠깐 막았어요(요청이 많음) — 조금 뒤 다시 해요.");
}

QString AppLocalizationsKo::awsWhyInvalidKey() const
{
    return QStringLiteral("키가 맞지 않아요 — 액세스 키 ID 와 비밀 키를 다시 붙여넣어요. 지웠거나 끈(Inactive) 키일 수도 있어요.");
}

QString AppLocalizationsKo::awsWhyClockSkew() const
{
    return QStringLiteral("이 기기의 시각이 맞지 않아 AWS 가 거절했어요 — 시스템 시계를 인터넷 시간에 맞추도록(NTP) 켜 주세요.");
}

QString AppLocalizationsKo::awsWhyForbidden() const
{
    return QStringLiteral("키는 맞는데 EC2 목록을 읽을 권한이 없어요 — 2단계 정책을 붙였는지 봐요.");
}

// Logs page, its date range picker and the work detail dialog

QString AppLocalizationsKo::logsThisMachine() const
{
    return QStringLiteral("이 기기");
}

QString AppLocalizationsKo::logsAll() const
{
    return QStringLiteral("전체");
}

QString AppLocalizationsKo::logsAi() const
{
    return QStringLiteral("AI");
}

QString AppLocalizationsKo::logsMeOtherMachine() const
{
    return QStringLiteral("나 (다른 기기)");
}

QString AppLocalizationsKo::logsPageTitle() const
{
    return QStringLiteral("기록");
}

QString AppLocalizationsKo::logsPageSubtitle() const
{
    return QStringLiteral("AI · 사람이 한 일 — 명령 · 종료 코드 · 한 줄 보고(이 계정의 모든 기기)");
}

QString AppLocalizationsKo::logsSearchHint() const
{
    return QStringLiteral("낱말로 찾기 (명령 · 요약 · 호스트)");
}

QString AppLocalizationsKo::logsToday() const
{
    return QStringLiteral("오늘");
}

QString AppLocalizationsKo::logsWeek() const
{
    return QStringLiteral("7일");
}

QString AppLocalizationsKo::logsMonth() const
{
    return QStringLiteral("30일");
}

QString AppLocalizationsKo::logsAllTime() const
{
    return QStringLiteral("전체 기간");
}

QString AppLocalizationsKo::logsCustom() const
{
    return QStringLiteral("기간…");
}

QString AppLocalizationsKo::logsRefresh() const
{
    return QStringLiteral("새로고침");
}

QString AppLocalizationsKo::logsHeadTime() const
{
    return QStringLiteral("시각");
}

QString AppLocalizationsKo::logsHeadWho() const
{
    return QStringLiteral("누가");
}

QString AppLocalizationsKo::logsHeadHost() const
{
    return QStringLiteral("호스트");
}

QString AppLocalizationsKo::logsHeadWhat() const
{
    return QStringLiteral("무엇");
}

QString AppLocalizationsKo::logsHeadResult() const
{
    return QStringLiteral("결과");
}

QString AppLocalizationsKo::logsEmptyTitle() const
{
    return QStringLiteral("기록이 없어요");
}

QString AppLocalizationsKo::logsEmptyHint() const
{
    return QStringLiteral("AI 나 내가 터미널에서 한 일이 여기에 쌓여요.");
}

QString AppLocalizationsKo::logsNoMatchTitle() const
{
    return QStringLiteral("맞는 기록이 없어요");
}

QString AppLocalizationsKo::logsNoMatchHint() const
{
    return QStringLiteral("거르기를 바꾸거나 기간을 넓혀 보세요.");
}

QString AppLocalizationsKo::logsUnreachableTitle() const
{
    return QStringLiteral("서버에 닿지 않아요");
}

QString AppLocalizationsKo::logsUnreachableHint() const
{
    return QStringLiteral("기록은 서버에 있어요 — 연결되면 「새로고침」을 눌러 주세요. 이 기기에서 아직 못 올린 것은 위에 보여요.");
}

QString AppLocalizationsKo::logsPrevious() const
{
    return QStringLiteral("이전");
}

QString AppLocalizationsKo::logsNext() const
{
    return QStringLiteral("다음");
}

QString AppLocalizationsKo::logsNoteOtherMacs() const
{
    return QStringLiteral("다른 기기에서 한 일도 보여요");
}

QString AppLocalizationsKo::logsNoteSecrets() const
{
    return QStringLiteral("명령 속 비밀(토큰 · 비밀번호 모양)은 •••• 로 가려 올려요. 완벽하지 않아요. 출력 원문은 그 기기의 화면에만 있어요.");
}

QString AppLocalizationsKo::logsRangeTitle() const
{
    return QStringLiteral("기간 고르기");
}

QString AppLocalizationsKo::logsRangeHint() const
{
    return QStringLiteral("첫날과 마지막 날을 차례로 누르세요. 하루만 보려면 같은 날을 두 번 누르세요.");
}

QString AppLocalizationsKo::logsRangeApply() const
{
    return QStringLiteral("이 기간 보기");
}

QString AppLocalizationsKo::workDetailPending() const
{
    return QStringLiteral("…");
}

QString AppLocalizationsKo::workDetailMissingTitle() const
{
    return QStringLiteral("이 작업 기록이 없어요");
}

QString AppLocalizationsKo::workDetailMissingBody() const
{
    return QStringLiteral("보관 기간이 지나 지워졌거나, 지금 로그인한 계정의 기록이 아니에요. 보관 기간은 설정 › 보관함에서 정해요.");
}

QString AppLocalizationsKo::workDetailSubtitle() const
{
    return QStringLiteral("출력 원문은 기록에 없어요 — 명령 · 종료 코드 · AI 의 한 줄 보고만.");
}

QString AppLocalizationsKo::workDetailShowOutput() const
{
    return QStringLiteral("출력 보기");
}

// Terminal page panes and session layers

QString AppLocalizationsKo::sshLogConnected() const
{
    return QStringLiteral("붙었어요");
}

QString AppLocalizationsKo::sshLogAuthKey() const
{
    return QStringLiteral("키로 로그인 중…");
}

QString AppLocalizationsKo::sshLogAuthPassword() const
{
    return QStringLiteral("비밀번호로 로그인 중…");
}

QString AppLocalizationsKo::sshLogAuthenticated() const
{
    return QStringLiteral("로그인됐어요");
}

QString AppLocalizationsKo::sshLogShell() const
{
    return QStringLiteral("셸 여는 중…");
}

QString AppLocalizationsKo::sshLogWaiting(qint64 seconds) const
{
    return QStringLiteral("  ") % num(seconds) % QStringLiteral("초째 기다리는 중");
}

QString AppLocalizationsKo::sshLogStoppedHere() const
{
    return QStringLiteral("  ← 여기서 멈췄어요");
}

QString AppLocalizationsKo::sessionUnreachable() const
{
    return QStringLiteral("서버에 닿지 않아요 (주소 · 포트 · 네트워크를 확인하세요)");
}

QString AppLocalizationsKo::sessionHostGone() const
{
    return QStringLiteral("이 호스트는 지워졌어요 · 이력에서 되살리면 다시 연결할 수 있어요");
}

QString AppLocalizationsKo::sessionAuthFailed() const
{
    return QStringLiteral("로그인하지 못했어요 (사용자 · 비밀번호 · 키를 확인하세요)");
}

QString AppLocalizationsKo::sessionPassphraseFailed() const
{
    return QStringLiteral("키 암호가 맞지 않아 키를 쓸 수 없어요");
}

QString AppLocalizationsKo::sessionHostKeyChanged() const
{
    return QStringLiteral("서버 지문이 저장된 것과 달라 연결하지 않았어요 — 지문 목록에서 그 줄을 지운 뒤 다시 연결하세요");
}

QString AppLocalizationsKo::sessionHostKeyUntrusted() const
{
    return QStringLiteral("서버 지문을 신뢰하지 않아 연결하지 않았어요");
}

QString AppLocalizationsKo::sessionCancelled() const
{
    return QStringLiteral("접속을 취소했어요");
}

QString AppLocalizationsKo::sessionDropped() const
{
    return QStringLiteral("연결이 끊겼어요 · 자동으로 다시 붙지 않아요");
}

QString AppLocalizationsKo::sessionOpenAndRetry() const
{
    return QStringLiteral("내 IP 로 열고 다시 접속");
}

QString AppLocalizationsKo::sessionOpenUnavailable() const
{
    return QStringLiteral("열 수 없어요 — 공개 IP · 보안 그룹 · AWS 계정을 찾지 못했어요.");
}

QString AppLocalizationsKo::sessionClosedHint() const
{
    return QStringLiteral("지난번에 열어 둔 탭이에요. 앱을 켤 때 저절로 접속하지 않아요.");
}

QString AppLocalizationsKo::paneOwnerMe() const
{
    return QStringLiteral("나");
}

// ---- Cloud page, cloud views, tunnel lines, EC2 tab and dialogs

QString AppLocalizationsKo::cloudPageTitle() const
{
    return QStringLiteral("클라우드");
}

QString AppLocalizationsKo::cloudPageSubtitle() const
{
    return QStringLiteral("연결한 AWS · Cloudflare 계정의 서버 · 존 · 터널링");
}

QString AppLocalizationsKo::cloudTabEc2() const
{
    return QStringLiteral("EC2");
}

QString AppLocalizationsKo::cloudTabCloudflare() const
{
    return QStringLiteral("Cloudflare");
}

QString AppLocalizationsKo::cloudTabTunnel() const
{
    return QStringLiteral("터널링");
}

QString AppLocalizationsKo::cloudTabAccounts() const
{
    return QStringLiteral("계정");
}

QString AppLocalizationsKo::cloudTabComingTitle() const
{
    return QStringLiteral("곧 열려요");
}

QString AppLocalizationsKo::cloudTabComingHint() const
{
    return QStringLiteral("이 탭은 다음 판에 들어가요. 지금은 EC2 탭을 써 주세요.");
}

QString AppLocalizationsKo::tunnelNone() const
{
    return QStringLiteral("아직 없어요 — 터널링을 처음 켜면 만들어요.");
}

QString AppLocalizationsKo::tunnelPreparing() const
{
    return QStringLiteral("Cloudflare 에 이 기기 연결을 만드는 중…");
}

QString AppLocalizationsKo::tunnelStarting() const
{
    return QStringLiteral("켜는 중…");
}

QString AppLocalizationsKo::tunnelReconnecting() const
{
    return QStringLiteral("끊겨서 다시 붙는 중…");
}

QString AppLocalizationsKo::tunnelProblemNotConnected() const
{
    return QStringLiteral("Cloudflare 에 연결되지 않았어요.");
}

QString AppLocalizationsKo::tunnelProblemNoBinary() const
{
    return QStringLiteral("앱 안에서 터널 프로그램(cloudflared)을 찾지 못했어요 — 앱을 다시 설치하거나 업데이트해 주세요.");
}

QString AppLocalizationsKo::tunnelProblemUnauthorized() const
{
    return QStringLiteral("토큰이 맞지 않아요 — 토큰을 다시 넣어 주세요.");
}

QString AppLocalizationsKo::tunnelProblemForbidden() const
{
    return QStringLiteral("토큰에 Cloudflare Tunnel · Edit 권한이 없어요 — 「4. 권한 일곱 줄 넣기」를 봐 주세요.");
}

QString AppLocalizationsKo::tunnelProblemOffline() const
{
    return QStringLiteral("Cloudflare 에 닿지 않아요 — 인터넷 연결을 확인해 주세요.");
}

QString AppLocalizationsKo::tunnelProblemOther() const
{
    return QStringLiteral("Cloudflare 가 지금 답하지 않아요 — 잠시 뒤 다시 해 볼게요.");
}

QString AppLocalizationsKo::cfCloudflaredAbout() const
{
    return QStringLiteral("Cloudflare 와 내 기기를 잇는 Cloudflare 의 작은 프로그램이에요. 따로 설치할 것 없어요.");
}

QString AppLocalizationsKo::ec2InfoIntro() const
{
    return QStringLiteral("처음 한 번만 물어요 — 저장하면 호스트 목록에 「EC2」 로 생기고, IP 가 바뀌면 저절로 고쳐요.");
}

QString AppLocalizationsKo::ec2InfoUser() const
{
    return QStringLiteral("사용자 이름");
}

QString AppLocalizationsKo::ec2InfoUserHelp() const
{
    return QStringLiteral("AMI 의 기본 사용자 — Amazon Linux · RHEL 은 ec2-user · Ubuntu 는 ubuntu · Debian 은 admin.");
}

QString AppLocalizationsKo::ec2InfoPort() const
{
    return QStringLiteral("SSH 포트");
}

QString AppLocalizationsKo::ec2InfoPortHelp() const
{
    return QStringLiteral("서버 안 sshd 의 Port 를 바꿨으면 그 번호로. 「내 IP 로 열기」도 이 포트를 열어요.");
}

QString AppLocalizationsKo::ec2InfoKey() const
{
    return QStringLiteral("SSH 키");
}

QString AppLocalizationsKo::ec2InfoNoKeys() const
{
    return QStringLiteral("보관함에 SSH 키가 없어요 — 호스트 › 키 에서 .pem 을 가져오면 골라요.");
}

QString AppLocalizationsKo::ec2InfoKeyNone() const
{
    return QStringLiteral("키 없이(비밀번호)");
}

QString AppLocalizationsKo::ec2InfoKeyHelp() const
{
    return QStringLiteral("같은 키 페어는 다음부터 묻지 않아요.");
}

QString AppLocalizationsKo::ec2InfoGrade() const
{
    return QStringLiteral("등급");
}

QString AppLocalizationsKo::ec2InfoGradeHelp() const
{
    return QStringLiteral("Environment 태그로 골라 뒀어요(없으면 운영).");
}

QString AppLocalizationsKo::ec2InfoSave() const
{
    return QStringLiteral("저장");
}

QString AppLocalizationsKo::ec2InfoSaveConnect() const
{
    return QStringLiteral("저장하고 접속");
}

QString AppLocalizationsKo::ec2PickGroupTitle() const
{
    return QStringLiteral("어느 보안 그룹에 열까요?");
}

QString AppLocalizationsKo::ec2EmptyTitle() const
{
    return QStringLiteral("AWS 계정을 연결하면 EC2 가 여기에");
}

QString AppLocalizationsKo::ec2EmptyHint() const
{
    return QStringLiteral("계정 · 리전별 EC2 를 보고, 누르면 바로 터미널로 접속해요. 시작 · 중지 · 재부팅은 없어요 — 접속해서 해요.");
}

QString AppLocalizationsKo::ec2EmptyAction() const
{
    return QStringLiteral("AWS 계정 연결하기");
}

QString AppLocalizationsKo::ec2All() const
{
    return QStringLiteral("전체");
}

QString AppLocalizationsKo::ec2SearchHint() const
{
    return QStringLiteral("이름 · IP 로 찾기");
}

QString AppLocalizationsKo::ec2Refresh() const
{
    return QStringLiteral("새로고침");
}

QString AppLocalizationsKo::ec2NoRegions() const
{
    return QStringLiteral("고른 리전이 없어요 — 클라우드 › 계정 › 그 계정 › 리전 고르기");
}

QString AppLocalizationsKo::ec2Loading() const
{
    return QStringLiteral("EC2 를 읽는 중…");
}

QString AppLocalizationsKo::ec2NotFound() const
{
    return QStringLiteral("찾는 EC2 가 없어요.");
}

QString AppLocalizationsKo::ec2NoneInRegions() const
{
    return QStringLiteral("고른 리전에 EC2 가 없어요.");
}

QString AppLocalizationsKo::ec2ColName() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::ec2ColRegion() const
{
    return QStringLiteral("리전");
}

QString AppLocalizationsKo::ec2ColState() const
{
    return QStringLiteral("상태");
}

QString AppLocalizationsKo::ec2ColType() const
{
    return QStringLiteral("유형");
}

QString AppLocalizationsKo::ec2ColPublicIp() const
{
    return QStringLiteral("공개 IP");
}

QString AppLocalizationsKo::ec2ColGrade() const
{
    return QStringLiteral("등급");
}

QString AppLocalizationsKo::ec2ColKeyPair() const
{
    return QStringLiteral("키 페어");
}

QString AppLocalizationsKo::ec2ColPort() const
{
    return QStringLiteral("SSH 포트");
}

QString AppLocalizationsKo::ec2InHosts() const
{
    return QStringLiteral("호스트에 있음");
}

QString AppLocalizationsKo::ec2NoPublicIp() const
{
    return QStringLiteral("공개 IP 없음");
}

QString AppLocalizationsKo::ec2NoKeyPair() const
{
    return QStringLiteral("키 페어 없음");
}

QString AppLocalizationsKo::ec2KeyUnpaired() const
{
    return QStringLiteral("키 짝 없음");
}

QString AppLocalizationsKo::ec2StateRunning() const
{
    return QStringLiteral("실행 중");
}

QString AppLocalizationsKo::ec2StateStopped() const
{
    return QStringLiteral("중지됨");
}

QString AppLocalizationsKo::ec2StatePending() const
{
    return QStringLiteral("시작 중");
}

QString AppLocalizationsKo::ec2StateStopping() const
{
    return QStringLiteral("중지 중");
}

QString AppLocalizationsKo::ec2StateShuttingDown() const
{
    return QStringLiteral("종료 중");
}

QString AppLocalizationsKo::ec2Connect() const
{
    return QStringLiteral("접속");
}

QString AppLocalizationsKo::ec2OpenIpTip() const
{
    return QStringLiteral("내 IP 로 열기 — 지금 내 IP 에 이 서버의 SSH 포트만 · 세션이 모두 닫히면 바로 · 늦어도 2시간 뒤 닫혀요");
}

QString AppLocalizationsKo::ec2CloseIpTip() const
{
    return QStringLiteral("닫기 — 이 기기가 연 규칙을 지금 닫아요");
}

QString AppLocalizationsKo::ec2InfoTip() const
{
    return QStringLiteral("접속 정보");
}

QString AppLocalizationsKo::ec2Windows() const
{
    return QStringLiteral("Windows — 다음 판");
}

QString AppLocalizationsKo::ec2Ssm() const
{
    return QStringLiteral("다음 판(SSM)");
}

QString AppLocalizationsKo::ec2BatchNote() const
{
    return QStringLiteral("바꿀 것만 고르세요 — 「그대로」는 손대지 않아요. 호스트가 아직 없는 EC2 는 이때 호스트로 만들어요(사용자 이름은 추정값).");
}

QString AppLocalizationsKo::ec2BatchKeyHelp() const
{
    return QStringLiteral("고른 EC2 의 키 페어들을 이 키와 짝지어 기억해요.");
}

QString AppLocalizationsKo::ec2AlreadyOpen() const
{
    return QStringLiteral("이미 열려 있어요 — 같은 규칙이 보안 그룹에 있어요(이 기기가 만든 것이 아니면 닫지 않아요).");
}

QString AppLocalizationsKo::ec2CannotOpen() const
{
    return QStringLiteral("열 수 없어요 — 공개 IP · 보안 그룹 · AWS 계정을 찾지 못했어요.");
}

QString AppLocalizationsKo::ec2NoteClose() const
{
    return QStringLiteral("닫기");
}

QString AppLocalizationsKo::ec2AccountCount(qint64 rows) const
{
    return num(rows) % QStringLiteral("대");
}

// Pane menu, input ownership and the open sessions

QString AppLocalizationsKo::paneMenuCopy() const
{
    return QStringLiteral("복사");
}

QString AppLocalizationsKo::paneMenuPaste() const
{
    return QStringLiteral("붙여넣기");
}

QString AppLocalizationsKo::paneMenuSelectAll() const
{
    return QStringLiteral("모두 고르기");
}

QString AppLocalizationsKo::paneMenuClear() const
{
    return QStringLiteral("화면 지우기");
}

QString AppLocalizationsKo::paneMenuTakeOver() const
{
    return QStringLiteral("가로채기");
}

QString AppLocalizationsKo::paneMenuGiveBack() const
{
    return QStringLiteral("AI 에게 돌려주기");
}

QString AppLocalizationsKo::paneMenuSplitRight() const
{
    return QStringLiteral("좌우로 나누기");
}

QString AppLocalizationsKo::paneMenuSplitDown() const
{
    return QStringLiteral("위아래로 나누기");
}

QString AppLocalizationsKo::paneMenuClose() const
{
    return QStringLiteral("이 칸 닫기");
}

QString AppLocalizationsKo::inputOwnerMe() const
{
    return QStringLiteral("나");
}

QString AppLocalizationsKo::inputOwnerTakenOver() const
{
    return QStringLiteral("나 (가로챔)");
}

QString AppLocalizationsKo::inputOwnerUnnamedAi() const
{
    return QStringLiteral("AI");
}

QString AppLocalizationsKo::inputTakenOverBanner() const
{
    return QStringLiteral("가로챘어요 — 지금 입력은 「나」예요.");
}

QString AppLocalizationsKo::inputGiveBackBlocked() const
{
    return QStringLiteral("등급 · 작업 모드 · 즉시 멈춤 때문에 지금은 돌려줄 수 없어요.");
}

QString AppLocalizationsKo::stopBannerText() const
{
    return QStringLiteral("AI 입력이 모두 멈춰 있어요. 세션 · 출력은 그대로예요.");
}

QString AppLocalizationsKo::stopBannerResume() const
{
    return QStringLiteral("다시 허용");
}

QString AppLocalizationsKo::openSessionsTitle() const
{
    return QStringLiteral("열린 세션");
}

QString AppLocalizationsKo::openSessionsAdd() const
{
    return QStringLiteral("이 기기 터미널 새로 열기");
}

QString AppLocalizationsKo::inputOwnerAi(const QString &aiName) const
{
    return QStringLiteral("◆ ") % aiName;
}

QString AppLocalizationsKo::paneMenuShowTo(const QString &aiName, bool shown) const
{
    return (shown ? QStringLiteral("✓ ") : QString())
            % QStringLiteral("◆ ") % aiName % QStringLiteral(" 에게도 보이기");
}

// AI page: connected agents, guide, permissions and rules

QString AppLocalizationsKo::aiPageTitle() const
{
    return QStringLiteral("AI");
}

QString AppLocalizationsKo::aiPageSubtitle() const
{
    return QStringLiteral("이 기기의 AI(Claude Code · Claude 데스크톱)가 MCP 로 붙어 터미널을 써요");
}

QString AppLocalizationsKo::aiTabConnected() const
{
    return QStringLiteral("연결된 AI");
}

QString AppLocalizationsKo::aiTabGuide() const
{
    return QStringLiteral("연결 안내");
}

QString AppLocalizationsKo::aiTabPermissions() const
{
    return QStringLiteral("권한");
}

QString AppLocalizationsKo::aiTabRules() const
{
    return QStringLiteral("운영 수칙");
}

QString AppLocalizationsKo::aiStateConnected() const
{
    return QStringLiteral("연결됨");
}

QString AppLocalizationsKo::aiStateOffline() const
{
    return QStringLiteral("연결 안 됨");
}

QString AppLocalizationsKo::aiStateOnce() const
{
    return QStringLiteral("연결됨 · 이번 연결만");
}

QString AppLocalizationsKo::aiStateDenied() const
{
    return QStringLiteral("거절함");
}

QString AppLocalizationsKo::aiStateAsking() const
{
    return QStringLiteral("짝짓기 묻는 중");
}

QString AppLocalizationsKo::aiNotRemembered() const
{
    return QStringLiteral("기억 안 함");
}

QString AppLocalizationsKo::aiNotPaired() const
{
    return QStringLiteral("짝 아직 없음");
}

QString AppLocalizationsKo::aiRename() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::aiDisconnect() const
{
    return QStringLiteral("끊기");
}

QString AppLocalizationsKo::aiUnpair() const
{
    return QStringLiteral("짝 풀기");
}

QString AppLocalizationsKo::aiUnpairBody() const
{
    return QStringLiteral("붙어 있는 연결을 바로 끊고 이 AI 를 잊어요. 다시 붙으면 짝짓기 창이 다시 떠요.");
}

QString AppLocalizationsKo::aiRenameTitle() const
{
    return QStringLiteral("이름 바꾸기");
}

QString AppLocalizationsKo::aiRenameHint() const
{
    return QStringLiteral("예: 집 Claude Code (비우면 AI 가 밝힌 이름)");
}

QString AppLocalizationsKo::aiSave() const
{
    return QStringLiteral("저장");
}

QString AppLocalizationsKo::guideClientCode() const
{
    return QStringLiteral("Claude Code");
}

QString AppLocalizationsKo::guideClientDesktop() const
{
    return QStringLiteral("Claude 데스크톱");
}

QString AppLocalizationsKo::guideStepOneCode() const
{
    return QStringLiteral("① 터미널에서 이 한 줄을 실행하세요");
}

QString AppLocalizationsKo::guideStepOneDesktop() const
{
    return QStringLiteral("① Claude 데스크톱 메뉴 › 설정… › 개발자 › 「Edit Config」 → 아래 조각을 mcpServers 에 넣으세요");
}

QString AppLocalizationsKo::guideDesktopConfigPath() const
{
    return QStringLiteral("~/.config/Claude/claude_desktop_config.json");
}

QString AppLocalizationsKo::guideCopy() const
{
    return QStringLiteral("복사");
}

QString AppLocalizationsKo::guideCopied() const
{
    return QStringLiteral("복사했어요.");
}

QString AppLocalizationsKo::guideScopeNote() const
{
    return QStringLiteral("--scope user = 모든 프로젝트에서 써요");
}

QString AppLocalizationsKo::guideStepTwoCode() const
{
    return QStringLiteral("② Claude Code 를 다시 시작하면 이 앱에 짝짓기 창이 떠요 — 이름 · 실행 파일을 확인하고 허용하세요.");
}

QString AppLocalizationsKo::guideStepTwoDesktop() const
{
    return QStringLiteral("② Claude 데스크톱을 완전히 끄고 다시 켜면 이 앱에 짝짓기 창이 떠요 — 이름 · 실행 파일을 확인하고 허용하세요.");
}

QString AppLocalizationsKo::guideStepThree() const
{
    return QStringLiteral("③ 허용하기 전에는 AI 가 연결 상태(get_status)만 볼 수 있어요.");
}

QString AppLocalizationsKo::guideHelperPath() const
{
    return QStringLiteral("도우미 경로");
}

QString AppLocalizationsKo::guideLocalOnly() const
{
    return QStringLiteral("이 기기에서 도는 AI 만 붙어요 — 도우미가 이 앱 안에 들어 있어요.");
}

QString AppLocalizationsKo::permHeadGrade() const
{
    return QStringLiteral("등급");
}

QString AppLocalizationsKo::permHeadOpen() const
{
    return QStringLiteral("세션 열기");
}

QString AppLocalizationsKo::permHeadRead() const
{
    return QStringLiteral("출력 보기");
}

QString AppLocalizationsKo::permHeadInput() const
{
    return QStringLiteral("입력");
}

QString AppLocalizationsKo::permAllowed() const
{
    return QStringLiteral("됨");
}

QString AppLocalizationsKo::permWorkOnly() const
{
    return QStringLiteral("작업 모드에서만");
}

QString AppLocalizationsKo::permNoteReadOnly() const
{
    return QStringLiteral("표는 보기만 해요 — 등급별 규칙은 바꿀 수 없어요.");
}

QString AppLocalizationsKo::permNoteHistory() const
{
    return QStringLiteral("지난 기록 · 출력 읽기: 작업 기록은 모든 등급에서 읽을 수 있어요. 지난 출력은 「출력 보기」 칸과 같은 규칙이에요 — 운영은 작업 모드에서만.");
}

QString AppLocalizationsKo::permNoteAiAccount() const
{
    return QStringLiteral("AI 용 계정이 있는 호스트는 그 계정으로 작업 신청 없이 써요. 앱은 명령 내용으로 거르지 않아요 — 막는 것은 「입력할 수 있느냐」예요.");
}

QString AppLocalizationsKo::permThisMachine() const
{
    return QStringLiteral("이 기기 (로컬 터미널)");
}

QString AppLocalizationsKo::permThisMachineNote() const
{
    return QStringLiteral("이 기기에는 SSH 키 · 키링이 있어 스테이징을 권해요. 이 기기에만 적용돼요.");
}

QString AppLocalizationsKo::permWorkDefault() const
{
    return QStringLiteral("작업 모드 기본 시간");
}

QString AppLocalizationsKo::permWorkDefaultNote() const
{
    return QStringLiteral("AI 가 작업 신청에 시간을 적지 않았을 때 · 최대 2시간");
}

QString AppLocalizationsKo::rulesIntro() const
{
    return QStringLiteral("AI 가 연결하면 먼저 읽는 글이에요. 안내일 뿐이고, 실제로 막는 것은 「권한」이에요.");
}

QString AppLocalizationsKo::rulesSaved() const
{
    return QStringLiteral("저장했어요. 다른 기기에도 바로 반영돼요.");
}

QString AppLocalizationsKo::rulesDefaultState() const
{
    return QStringLiteral("기본 수칙이에요.");
}

QString AppLocalizationsKo::rulesCustomState() const
{
    return QStringLiteral("고친 수칙이에요.");
}

QString AppLocalizationsKo::rulesReset() const
{
    return QStringLiteral("기본으로 되돌리기");
}

// ---- Agents' session tools

QString AppLocalizationsKo::aiHiddenInput(qint64 length) const
{
    return QStringLiteral("(숨긴 입력 · %1자)").arg(length);
}

// Terminal tab strip

QString AppLocalizationsKo::tabAiOpened() const
{
    return QStringLiteral("AI 가 연 탭");
}

QString AppLocalizationsKo::tabNews() const
{
    return QStringLiteral("새 소식");
}

QString AppLocalizationsKo::tabAiTyping() const
{
    return QStringLiteral("입력 중");
}

QString AppLocalizationsKo::tabClose() const
{
    return QStringLiteral("탭 닫기 (⌘W)");
}

QString AppLocalizationsKo::tabAiPanelToggle() const
{
    return QStringLiteral("AI 패널 열기 · 닫기");
}

QString AppLocalizationsKo::tabRenameField(const QString &name) const
{
    return QStringLiteral("이름 바꾸기 · ") % name;
}

QString AppLocalizationsKo::tabProgress(int percent) const
{
    return QStringLiteral("진행률 %1%").arg(percent);
}

QString AppLocalizationsKo::tabProgressBusy() const
{
    return QStringLiteral("진행 중");
}

QString AppLocalizationsKo::tabProgressError(int percent) const
{
    return QStringLiteral("오류 · 진행률 %1%").arg(percent);
}

QString AppLocalizationsKo::tabProgressPaused(int percent) const
{
    return QStringLiteral("일시 정지 · 진행률 %1%").arg(percent);
}

// --- Terminal find bar and shortcuts ---

QString AppLocalizationsKo::findNoMatch() const
{
    return QStringLiteral("없음");
}

QString AppLocalizationsKo::findPreviousTip() const
{
    return QStringLiteral("이전 (⇧Enter)");
}

QString AppLocalizationsKo::findNextTip() const
{
    return QStringLiteral("다음 (Enter)");
}

QString AppLocalizationsKo::findCaseTip() const
{
    return QStringLiteral("대소문자 구분");
}

QString AppLocalizationsKo::findCloseTip() const
{
    return QStringLiteral("닫기 (Esc)");
}

QString AppLocalizationsKo::shortcutsSuperNote() const
{
    return QStringLiteral("Super 는 ⌘ 키예요 — 키보드에서 보통 창 모양 로고가 있는 키. 데스크톱이 먼저 쓰는 Super 조합은 "
                          "앱까지 오지 않아요. 복사 · 붙여넣기는 Ctrl+Shift+C · Ctrl+Shift+V 로도 돼요.");
}

QString AppLocalizationsKo::shortcutPickHost() const
{
    return QStringLiteral("호스트 고르기 (어디서든)");
}

QString AppLocalizationsKo::shortcutClosePane() const
{
    return QStringLiteral("칸 닫기 (마지막 칸이면 탭)");
}

QString AppLocalizationsKo::shortcutSplitRight() const
{
    return QStringLiteral("좌우로 나누기");
}

QString AppLocalizationsKo::shortcutSplitDown() const
{
    return QStringLiteral("위아래로 나누기");
}

QString AppLocalizationsKo::shortcutTabTurn() const
{
    return QStringLiteral("앞 · 뒤 탭");
}

QString AppLocalizationsKo::shortcutTabNumber() const
{
    return QStringLiteral("그 번째 탭 (⌘9 는 마지막 탭)");
}

QString AppLocalizationsKo::shortcutMovePane() const
{
    return QStringLiteral("칸 옮기기");
}

QString AppLocalizationsKo::shortcutFontSize() const
{
    return QStringLiteral("글자 크게 · 작게");
}

QString AppLocalizationsKo::shortcutFontReset() const
{
    return QStringLiteral("글자 원래 크기");
}

QString AppLocalizationsKo::shortcutFind() const
{
    return QStringLiteral("출력에서 찾기");
}

QString AppLocalizationsKo::shortcutCopy() const
{
    return QStringLiteral("복사 (고른 글)");
}

QString AppLocalizationsKo::shortcutPaste() const
{
    return QStringLiteral("붙여넣기 (운영 세션은 여러 줄이면 확인)");
}

QString AppLocalizationsKo::shortcutSelectAll() const
{
    return QStringLiteral("모두 고르기");
}

QString AppLocalizationsKo::shortcutClear() const
{
    return QStringLiteral("화면 지우기");
}

QString AppLocalizationsKo::shortcutStopAll() const
{
    return QStringLiteral("즉시 멈춤 (모든 AI 입력)");
}

QString AppLocalizationsKo::shortcutTakeOver() const
{
    return QStringLiteral("가로채기 (AI 의 입력권을 나에게)");
}

QString AppLocalizationsKo::shortcutTabTurnCtrl() const
{
    return QStringLiteral("앞 · 뒤 탭 (⌃⇧Tab · ⌃Tab 도)");
}

QString AppLocalizationsKo::shortcutScrollback() const
{
    return QStringLiteral("지난 출력 한 쪽씩 (⇧Home · ⇧End 는 맨 위 · 맨 아래)");
}

// ---- Cloudflare zones tab: zone list, DNS records, cache and security views

QString AppLocalizationsKo::cfZonesEmptyTitle() const
{
    return QStringLiteral("Cloudflare 계정을 연결하면 존이 여기에");
}

QString AppLocalizationsKo::cfZonesEmptyHint() const
{
    return QStringLiteral("존(도메인)마다 DNS 레코드 · 캐시 · 보안을 다뤄요.");
}

QString AppLocalizationsKo::cfZonesEmptyAction() const
{
    return QStringLiteral("Cloudflare 계정 연결하기");
}

QString AppLocalizationsKo::cfZonesReading() const
{
    return QStringLiteral("존 목록을 읽는 중…");
}

QString AppLocalizationsKo::cfZonesNone() const
{
    return QStringLiteral("존이 없어요 — 토큰이 읽을 수 있는 도메인이 없어요.");
}

QString AppLocalizationsKo::cfZonePending() const
{
    return QStringLiteral("준비 중");
}

QString AppLocalizationsKo::cfZonesPick() const
{
    return QStringLiteral("왼쪽에서 존을 고르세요.");
}

QString AppLocalizationsKo::cfZoneTabDns() const
{
    return QStringLiteral("DNS");
}

QString AppLocalizationsKo::cfZoneTabCache() const
{
    return QStringLiteral("캐시");
}

QString AppLocalizationsKo::cfZoneTabSecurity() const
{
    return QStringLiteral("보안");
}

QString AppLocalizationsKo::cfWhyOffline() const
{
    return QStringLiteral("Cloudflare 에 닿지 않아요. 인터넷 연결을 확인한 뒤 다시 확인해 주세요.");
}

QString AppLocalizationsKo::cfWhyForbidden() const
{
    return QStringLiteral("토큰에 DNS · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요.");
}

QString AppLocalizationsKo::cfWhyRefused(const QString &detail) const
{
    return QStringLiteral("Cloudflare 가 거절했어요 — ") % detail;
}

QString AppLocalizationsKo::ttlAuto() const
{
    return QStringLiteral("자동");
}

QString AppLocalizationsKo::ttlMinutes(qint64 n) const
{
    return QString::number(n) % QStringLiteral("분");
}

QString AppLocalizationsKo::ttlHours(qint64 n) const
{
    return QString::number(n) % QStringLiteral("시간");
}

QString AppLocalizationsKo::ttlDays(qint64 n) const
{
    return QString::number(n) % QStringLiteral("일");
}

QString AppLocalizationsKo::cfDnsSearchHint() const
{
    return QStringLiteral("이름 · 내용으로 찾기");
}

QString AppLocalizationsKo::cfDnsRefresh() const
{
    return QStringLiteral("새로고침");
}

QString AppLocalizationsKo::cfDnsAdd() const
{
    return QStringLiteral("+ 레코드");
}

QString AppLocalizationsKo::cfDnsLoading() const
{
    return QStringLiteral("레코드를 읽는 중…");
}

QString AppLocalizationsKo::cfDnsNone() const
{
    return QStringLiteral("레코드가 없어요.");
}

QString AppLocalizationsKo::cfDnsNotFound() const
{
    return QStringLiteral("찾는 레코드가 없어요.");
}

QString AppLocalizationsKo::cfDnsColType() const
{
    return QStringLiteral("유형");
}

QString AppLocalizationsKo::cfDnsColName() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::cfDnsColContent() const
{
    return QStringLiteral("내용");
}

QString AppLocalizationsKo::cfDnsColProxy() const
{
    return QStringLiteral("프록시");
}

QString AppLocalizationsKo::cfDnsColTtl() const
{
    return QStringLiteral("TTL");
}

QString AppLocalizationsKo::cfDnsColMemo() const
{
    return QStringLiteral("메모");
}

QString AppLocalizationsKo::cfDnsProxyOn() const
{
    return QStringLiteral("켬");
}

QString AppLocalizationsKo::cfDnsProxyOff() const
{
    return QStringLiteral("끔");
}

QString AppLocalizationsKo::cfDnsLocked() const
{
    return QStringLiteral("터널링이 관리해요");
}

QString AppLocalizationsKo::cfDnsLockedTip() const
{
    return QStringLiteral("클라우드 › 터널링에서 다뤄요 — 여기서는 고치거나 지우지 않아요.");
}

QString AppLocalizationsKo::cfDnsEdit() const
{
    return QStringLiteral("고치기");
}

QString AppLocalizationsKo::cfDelete() const
{
    return QStringLiteral("지우기");
}

QString AppLocalizationsKo::cfSave() const
{
    return QStringLiteral("저장");
}

QString AppLocalizationsKo::cfDnsDashboardHint() const
{
    return QStringLiteral("이 유형은 Cloudflare 대시보드에서 고쳐요");
}

QString AppLocalizationsKo::cfDnsDeleteTitle(const QString &name, const QString &type) const
{
    return name % QStringLiteral(" ") % type % QStringLiteral(" 레코드를 지울까요?");
}

QString AppLocalizationsKo::cfDnsDeleteBody() const
{
    return QStringLiteral("바로 지워져요 — 되돌리려면 다시 만들어야 해요.");
}

QString AppLocalizationsKo::cfDnsDialogNew() const
{
    return QStringLiteral("레코드 만들기");
}

QString AppLocalizationsKo::cfDnsDialogEdit() const
{
    return QStringLiteral("레코드 고치기");
}

QString AppLocalizationsKo::cfDnsNameHelp(const QString &zone) const
{
    return QStringLiteral("@ = ") % zone % QStringLiteral(" · www 처럼 짧게 써도 돼요.");
}

QString AppLocalizationsKo::cfDnsContentA() const
{
    return QStringLiteral("IPv4 주소");
}

QString AppLocalizationsKo::cfDnsContentAaaa() const
{
    return QStringLiteral("IPv6 주소");
}

QString AppLocalizationsKo::cfDnsContentCname() const
{
    return QStringLiteral("대상 이름");
}

QString AppLocalizationsKo::cfDnsContentMx() const
{
    return QStringLiteral("메일 서버");
}

QString AppLocalizationsKo::cfDnsContentNs() const
{
    return QStringLiteral("네임서버");
}

QString AppLocalizationsKo::cfDnsContentOther() const
{
    return QStringLiteral("내용");
}

QString AppLocalizationsKo::cfBadForm(const QString &label) const
{
    return label % QStringLiteral(" 꼴이 맞지 않아요");
}

QString AppLocalizationsKo::cfDnsFieldPriority() const
{
    return QStringLiteral("우선순위");
}

QString AppLocalizationsKo::cfDnsProxySwitch() const
{
    return QStringLiteral("프록시(주황 구름)");
}

QString AppLocalizationsKo::cfDnsProxyHelp() const
{
    return QStringLiteral("켜면 Cloudflare 를 거쳐요(캐시 · 보안) — TTL 은 자동이에요.");
}

QString AppLocalizationsKo::cfCachePurgeAllTitle() const
{
    return QStringLiteral("전체 지우기");
}

QString AppLocalizationsKo::cfCachePurgeAllText(const QString &zone) const
{
    return zone % QStringLiteral(" 의 캐시를 모두 지워요. 잠시 원 서버로 요청이 몰릴 수 있어요.");
}

QString AppLocalizationsKo::cfCachePurgeAllButton() const
{
    return QStringLiteral("전체 지우기…");
}

QString AppLocalizationsKo::cfCacheHostsTitle() const
{
    return QStringLiteral("호스트별 지우기");
}

QString AppLocalizationsKo::cfCacheHostsText() const
{
    return QStringLiteral("고른 호스트의 캐시만 지워요.");
}

QString AppLocalizationsKo::cfCacheHostsButton() const
{
    return QStringLiteral("고른 호스트 지우기…");
}

QString AppLocalizationsKo::cfCacheNoHosts() const
{
    return QStringLiteral("프록시를 켠 레코드가 없어요.");
}

QString AppLocalizationsKo::cfCacheLimit() const
{
    return QStringLiteral("무료 요금제는 1분에 5번까지예요.");
}

QString AppLocalizationsKo::cfCacheWait(qint64 n) const
{
    return QString::number(n) % QStringLiteral("초 뒤에 다시 할 수 있어요.");
}

QString AppLocalizationsKo::cfCachePurgeAllAsk(const QString &zone) const
{
    return zone % QStringLiteral(" 의 캐시를 모두 지울까요?");
}

QString AppLocalizationsKo::cfCachePurgeHostsAsk(qint64 n) const
{
    return QStringLiteral("호스트 ") % QString::number(n) % QStringLiteral("개의 캐시를 지울까요?");
}

QString AppLocalizationsKo::cfCachePurgeBody() const
{
    return QStringLiteral("지우면 한동안 원 서버로 요청이 가요.");
}

QString AppLocalizationsKo::cfCacheDone() const
{
    return QStringLiteral("접수됐어요 — 곧 전 세계에서 지워져요.");
}

QString AppLocalizationsKo::cfCacheForbidden() const
{
    return QStringLiteral("토큰에 Cache Purge 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요.");
}

QString AppLocalizationsKo::cfLevelOff() const
{
    return QStringLiteral("끔");
}

QString AppLocalizationsKo::cfLevelEssentiallyOff() const
{
    return QStringLiteral("거의 끔");
}

QString AppLocalizationsKo::cfLevelLow() const
{
    return QStringLiteral("낮음");
}

QString AppLocalizationsKo::cfLevelMedium() const
{
    return QStringLiteral("보통");
}

QString AppLocalizationsKo::cfLevelHigh() const
{
    return QStringLiteral("높음");
}

QString AppLocalizationsKo::cfLevelUnderAttack() const
{
    return QStringLiteral("공격 대응");
}

QString AppLocalizationsKo::cfAttackTitle() const
{
    return QStringLiteral("공격 대응 모드 (I'm Under Attack)");
}

QString AppLocalizationsKo::cfAttackText(const QString &level) const
{
    return QStringLiteral("모든 방문자에게 잠깐 확인 화면을 보여 줘요. API · 앱의 요청도 막힐 수 있어요. 끄면 켜기 전 보안 수준(") % level % QStringLiteral(")으로 돌아가요.");
}

QString AppLocalizationsKo::cfAttackNotEditable() const
{
    return QStringLiteral("이 존의 요금제 · 설정에서는 보안 수준을 바꿀 수 없어요.");
}

QString AppLocalizationsKo::cfAttackAsk(const QString &zone) const
{
    return zone % QStringLiteral(" 에 공격 대응 모드를 켤까요?");
}

QString AppLocalizationsKo::cfAttackAskBody() const
{
    return QStringLiteral("모든 방문자가 잠깐 확인 화면을 거쳐요 — API · 앱(브라우저가 아닌 요청)은 막힐 수 있어요.");
}

QString AppLocalizationsKo::cfAttackOn() const
{
    return QStringLiteral("켜기");
}

QString AppLocalizationsKo::cfWhyZoneSettings() const
{
    return QStringLiteral("토큰에 Zone Settings · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요.");
}

QString AppLocalizationsKo::cfWhyFirewall() const
{
    return QStringLiteral("토큰에 Firewall Services · Edit 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요.");
}

QString AppLocalizationsKo::cfRulesTitle() const
{
    return QStringLiteral("IP 규칙");
}

QString AppLocalizationsKo::cfRulesAdd() const
{
    return QStringLiteral("+ 규칙");
}

QString AppLocalizationsKo::cfRulesNone() const
{
    return QStringLiteral("IP 규칙이 없어요.");
}

QString AppLocalizationsKo::cfRulesColMode() const
{
    return QStringLiteral("동작");
}

QString AppLocalizationsKo::cfRulesColTarget() const
{
    return QStringLiteral("대상");
}

QString AppLocalizationsKo::cfRuleAccount() const
{
    return QStringLiteral("계정 규칙 — Cloudflare 에서 다뤄요");
}

QString AppLocalizationsKo::cfRuleBlock() const
{
    return QStringLiteral("차단");
}

QString AppLocalizationsKo::cfRuleAllow() const
{
    return QStringLiteral("허용");
}

QString AppLocalizationsKo::cfRuleJsChallenge() const
{
    return QStringLiteral("JS 확인");
}

QString AppLocalizationsKo::cfRuleChallenge() const
{
    return QStringLiteral("확인 요구");
}

QString AppLocalizationsKo::cfRulesAllowNote() const
{
    return QStringLiteral("「허용」한 IP 는 다른 보안 규칙(커스텀 규칙 · 레이트 리밋 · 관리형 규칙)을 모두 건너뛰어요.");
}

QString AppLocalizationsKo::cfRuleDeleteAsk(const QString &value) const
{
    return value % QStringLiteral(" 규칙을 지울까요?");
}

QString AppLocalizationsKo::cfRuleDialogTitle() const
{
    return QStringLiteral("IP 규칙 만들기");
}

QString AppLocalizationsKo::cfRuleFieldIp() const
{
    return QStringLiteral("IP · 범위");
}

QString AppLocalizationsKo::cfRuleIpHelp() const
{
    return QStringLiteral("1.2.3.4 · IPv6 · 범위는 /16 · /24(IPv6 /32 · /48 · /64) — 국가 차단은 Enterprise 만이라 아직 없어요.");
}

QString AppLocalizationsKo::cfRuleAllowAsk(const QString &value) const
{
    return value % QStringLiteral(" 를 허용할까요?");
}

QString AppLocalizationsKo::cfRuleAllowBody() const
{
    return QStringLiteral("허용하면 이 IP 는 다른 보안 규칙을 모두 건너뛰어요 — 믿을 수 있는 IP(사무실 · 내 서버)만 허용하세요.");
}

// --- Request boards and the menu-bar menu ---

QString AppLocalizationsKo::requestReject() const
{
    return QStringLiteral("거절");
}

QString AppLocalizationsKo::requestSending() const
{
    return QStringLiteral("보내는 중…");
}

QString AppLocalizationsKo::tunnelCardOn() const
{
    return QStringLiteral("켜기");
}

QString AppLocalizationsKo::tunnelCardOff() const
{
    return QStringLiteral("끄기");
}

QString AppLocalizationsKo::tunnelCardOffNote() const
{
    return QStringLiteral("사람이 켠 터널이에요 — 끄면 이 주소가 바로 내려가요.");
}

QString AppLocalizationsKo::tunnelCardOnNote() const
{
    return QStringLiteral("켜면 이 기기의 그 포트가 인터넷에 열려요 · 누구나 이 주소로 들어올 수 있어요 · 이 신청 한 번만 실행돼요.");
}

QString AppLocalizationsKo::dnsCardCreate() const
{
    return QStringLiteral("레코드 만들기");
}

QString AppLocalizationsKo::dnsCardUpdate() const
{
    return QStringLiteral("레코드 고치기");
}

QString AppLocalizationsKo::dnsCardDelete() const
{
    return QStringLiteral("레코드 지우기");
}

QString AppLocalizationsKo::dnsCardNote() const
{
    return QStringLiteral("확인하면 이 바꾸기 한 번만 Cloudflare 에 보내요 · 작업 기록에 앞 값 → 새 값이 남아요.");
}

QString AppLocalizationsKo::dnsCardConfirm() const
{
    return QStringLiteral("확인");
}

QString AppLocalizationsKo::portCardOpen() const
{
    return QStringLiteral("내 IP 로 열기");
}

QString AppLocalizationsKo::portCardOpening() const
{
    return QStringLiteral("여는 중…");
}

QString AppLocalizationsKo::portCardNote() const
{
    return QStringLiteral("지금 내 IP 에 이 서버의 SSH 포트만 열고 그 세션이 다시 접속해요 · 세션이 모두 닫히면 바로, 늦어도 2시간 뒤 닫혀요.");
}

QString AppLocalizationsKo::portCardNoGroup() const
{
    return QStringLiteral("보안 그룹을 고르지 않았어요 — 다시 누르면 고르는 창이 떠요.");
}

QString AppLocalizationsKo::menuBarHeaderTrouble() const
{
    return QStringLiteral("터널 — 이 기기 연결이 끊겨 다시 붙는 중");
}

QString AppLocalizationsKo::menuBarHeaderNone() const
{
    return QStringLiteral("터널 — 켜진 터널링 없음");
}

QString AppLocalizationsKo::menuBarHeaderUnlinked() const
{
    return QStringLiteral("터널 — Cloudflare 연결 전");
}

QString AppLocalizationsKo::menuBarConnect() const
{
    return QStringLiteral("Cloudflare 연결하기…");
}

QString AppLocalizationsKo::menuBarCopy() const
{
    return QStringLiteral("주소 복사");
}

QString AppLocalizationsKo::menuBarAllOff() const
{
    return QStringLiteral("모두 끄기");
}

QString AppLocalizationsKo::menuBarOpenTunnel() const
{
    return QStringLiteral("터널 화면 열기");
}

QString AppLocalizationsKo::portCardWhere(const QString &regionName) const
{
    return regionName.isEmpty() ? QStringLiteral("EC2") : QStringLiteral("EC2 · ") % regionName;
}

QString AppLocalizationsKo::dnsCardBefore(const QString &line) const
{
    return QStringLiteral("앞  ") % line;
}

QString AppLocalizationsKo::dnsCardAfter(const QString &line) const
{
    return QStringLiteral("새  ") % line;
}

// ---- Previews tab

QString AppLocalizationsKo::previewStateOff() const
{
    return QStringLiteral("꺼짐");
}

QString AppLocalizationsKo::previewStateWorking() const
{
    return QStringLiteral("붙이는 중…");
}

QString AppLocalizationsKo::previewStateOn() const
{
    return QStringLiteral("켜짐");
}

QString AppLocalizationsKo::previewStatePortSilent() const
{
    return QStringLiteral("로컬 포트 응답 없음");
}

QString AppLocalizationsKo::previewStateTunnelDown() const
{
    return QStringLiteral("터널 끊김");
}

QString AppLocalizationsKo::previewProblemForeign() const
{
    return QStringLiteral("이 이름에 이미 다른 DNS 레코드가 있어요. 덮어쓰지 않아요 — 다른 이름을 골라 주세요.");
}

QString AppLocalizationsKo::previewProblemDuplicate() const
{
    return QStringLiteral("이 기기에 같은 주소의 터널링이 이미 있어요.");
}

QString AppLocalizationsKo::previewsConnectTitle() const
{
    return QStringLiteral("개발 서버를 https 주소로 보여 줘요");
}

QString AppLocalizationsKo::previewsConnectHint() const
{
    return QStringLiteral("Cloudflare 에서 API 토큰을 만들어 넣으면, 이름과 포트만 정해 내 기기의 개발 서버에 https://이름.내도메인 주소를 붙일 수 있어요. 처음이면 한 걸음씩 안내해요.");
}

QString AppLocalizationsKo::previewsConnect() const
{
    return QStringLiteral("Cloudflare 연결하기");
}

QString AppLocalizationsKo::previewsThisMachine() const
{
    return QStringLiteral("이 기기 연결");
}

QString AppLocalizationsKo::previewsCreate() const
{
    return QStringLiteral("+ 터널링 생성");
}

QString AppLocalizationsKo::previewsEmptyTitle() const
{
    return QStringLiteral("아직 터널링이 없어요");
}

QString AppLocalizationsKo::previewsEmptyHint() const
{
    return QStringLiteral("「+ 터널링 생성」으로 이름 · 포트를 정하면 https://이름.도메인 으로 열려요.");
}

QString AppLocalizationsKo::previewsNoteSwitch() const
{
    return QStringLiteral("켜면 Cloudflare 에 경로와 DNS 를 붙이고, 끄면 둘 다 빼요. 앱을 끄면 모든 터널링이 닫혀요.");
}

QString AppLocalizationsKo::previewsNoteRoot() const
{
    return QStringLiteral("이름을 비우면 도메인 루트(예: example.com)에 붙어요.");
}

QString AppLocalizationsKo::previewsNoteForeign() const
{
    return QStringLiteral("같은 이름에 다른 곳이 만든 A · AAAA · CNAME 레코드가 있으면 덮지 않아요 — Cloudflare › DNS 에서 지운 뒤 켜요(메일 레코드 MX · TXT 는 그대로 둬요).");
}

QString AppLocalizationsKo::previewCopy() const
{
    return QStringLiteral("복사");
}

QString AppLocalizationsKo::previewOpen() const
{
    return QStringLiteral("열기");
}

QString AppLocalizationsKo::previewCopied() const
{
    return QStringLiteral("주소를 복사했어요");
}

QString AppLocalizationsKo::previewEdit() const
{
    return QStringLiteral("고치기");
}

QString AppLocalizationsKo::previewDeleteTitle() const
{
    return QStringLiteral("터널링을 지울까요?");
}

QString AppLocalizationsKo::previewDialogNew() const
{
    return QStringLiteral("터널링 생성");
}

QString AppLocalizationsKo::previewDialogEdit() const
{
    return QStringLiteral("터널링 고치기");
}

QString AppLocalizationsKo::previewNameLabel() const
{
    return QStringLiteral("이름");
}

QString AppLocalizationsKo::previewNameHint() const
{
    return QStringLiteral("예: myapp · 비우면 루트");
}

QString AppLocalizationsKo::previewNameRule() const
{
    return QStringLiteral("영문 소문자 · 숫자 · - 만 · 한 단계(점 없이) · 비우면 도메인 루트");
}

QString AppLocalizationsKo::previewPortLabel() const
{
    return QStringLiteral("포트");
}

QString AppLocalizationsKo::previewPortHint() const
{
    return QStringLiteral("예: 3000");
}

QString AppLocalizationsKo::previewListening() const
{
    return QStringLiteral("지금 듣는 포트:");
}

QString AppLocalizationsKo::previewAdvanced() const
{
    return QStringLiteral("고급");
}

QString AppLocalizationsKo::previewHostHeader() const
{
    return QStringLiteral("Host 머리를 localhost 로");
}

QString AppLocalizationsKo::previewHostHeaderHelp() const
{
    return QStringLiteral("개발 서버(Vite · Next 등)가 낯선 주소에서 온 요청을 막지 않게");
}

QString AppLocalizationsKo::previewHttps() const
{
    return QStringLiteral("로컬이 https");
}

QString AppLocalizationsKo::previewHttpsHelp() const
{
    return QStringLiteral("개발 서버가 https 로 열려 있으면(자체 서명 인증서 허용)");
}

QString AppLocalizationsKo::previewCreateOn() const
{
    return QStringLiteral("만들고 켜기");
}

QString AppLocalizationsKo::previewSave() const
{
    return QStringLiteral("저장");
}

QString AppLocalizationsKo::previewPublicTitle() const
{
    return QStringLiteral("터널링을 켤까요?");
}

QString AppLocalizationsKo::previewDontAsk() const
{
    return QStringLiteral("다시 묻지 않기");
}

QString AppLocalizationsKo::previewTurnOn() const
{
    return QStringLiteral("켜기");
}

// ---- Cloudflare account section and guide

QString AppLocalizationsKo::cfaTitle() const
{
    return QStringLiteral("Cloudflare 계정");
}

QString AppLocalizationsKo::cfaAdd() const
{
    return QStringLiteral("+ Cloudflare 계정 추가");
}

QString AppLocalizationsKo::cfaNone() const
{
    return QStringLiteral("아직 없어요 — 터널링 · DNS · 캐시 · 보안 · 대시보드에 써요.");
}

QString AppLocalizationsKo::cfaOneTunnel() const
{
    return QStringLiteral("터널링은 터널용 계정 하나로 해요.");
}

QString AppLocalizationsKo::cfaTunnelPill() const
{
    return QStringLiteral("터널용");
}

QString AppLocalizationsKo::cfaBack() const
{
    return QStringLiteral("← 계정 목록");
}

QString AppLocalizationsKo::cfaRecheck() const
{
    return QStringLiteral("다시 확인");
}

QString AppLocalizationsKo::cfaRename() const
{
    return QStringLiteral("이름 바꾸기");
}

QString AppLocalizationsKo::cfaToken() const
{
    return QStringLiteral("Cloudflare 토큰");
}

QString AppLocalizationsKo::cfaReplace() const
{
    return QStringLiteral("바꾸기");
}

QString AppLocalizationsKo::cfaHowAgain() const
{
    return QStringLiteral("만드는 법 다시 보기");
}

QString AppLocalizationsKo::cfaAccount() const
{
    return QStringLiteral("계정");
}

QString AppLocalizationsKo::cfaZones() const
{
    return QStringLiteral("도메인");
}

QString AppLocalizationsKo::cfaPending() const
{
    return QStringLiteral("준비 중");
}

QString AppLocalizationsKo::cfaPendingNote() const
{
    return QStringLiteral("「준비 중」 도메인은 네임서버가 아직 Cloudflare 로 옮겨지지 않았어요 — 옮겨지면 쓸 수 있어요.");
}

QString AppLocalizationsKo::cfaPerms() const
{
    return QStringLiteral("권한");
}

QString AppLocalizationsKo::cfaAskFirstUse() const
{
    return QStringLiteral("처음 쓸 때 확인");
}

QString AppLocalizationsKo::cfaPermsNote() const
{
    return QStringLiteral("점검은 읽기로 해요 — 쓰기(Edit)가 모자라면 처음 쓸 때 알려 드려요. 없는 줄은 그 기능만 꺼져요.");
}

QString AppLocalizationsKo::cfaProgram() const
{
    return QStringLiteral("터널 프로그램");
}

QString AppLocalizationsKo::cfaThisMachine() const
{
    return QStringLiteral("이 기기 연결");
}

QString AppLocalizationsKo::cfaMakeTunnel() const
{
    return QStringLiteral("터널용으로");
}

QString AppLocalizationsKo::cfaRemove() const
{
    return QStringLiteral("빼기");
}

QString AppLocalizationsKo::cfaTunnelLocked() const
{
    return QStringLiteral("켜진 터널링을 모두 끈 뒤에 바꿀 수 있어요.");
}

QString AppLocalizationsKo::cfaRemoveNote() const
{
    return QStringLiteral("보관함에서 토큰을 지워요 — 모든 기기에서 끊겨요.");
}

QString AppLocalizationsKo::cfaRenameTitle() const
{
    return QStringLiteral("계정 이름");
}

QString AppLocalizationsKo::cfaRenameHint() const
{
    return QStringLiteral("예: 회사");
}

QString AppLocalizationsKo::cfaSave() const
{
    return QStringLiteral("저장");
}

QString AppLocalizationsKo::cfaRemoveTunnelBody() const
{
    return QStringLiteral("보관함에서 토큰을 지우고, 이 기기 연결을 Cloudflare 에서 지워요. 모든 기기에서 터널링을 켤 수 없게 돼요. Cloudflare 의 토큰은 그대로 남으니, 더 쓰지 않으면 Cloudflare 에서도 지워 주세요.");
}

QString AppLocalizationsKo::cfaRemoveBody() const
{
    return QStringLiteral("보관함에서 이 계정의 토큰을 지워요 — 모든 기기에서. Cloudflare 의 토큰은 그대로 남으니, 더 쓰지 않으면 Cloudflare 에서도 지워 주세요.");
}

QString AppLocalizationsKo::cfaDisconnect() const
{
    return QStringLiteral("연결 끊기");
}

QString AppLocalizationsKo::cfaUseZoneRead() const
{
    return QStringLiteral("도메인 목록 — 꼭 필요");
}

QString AppLocalizationsKo::cfaUseTunnel() const
{
    return QStringLiteral("터널링");
}

QString AppLocalizationsKo::cfaUseDns() const
{
    return QStringLiteral("터널링 주소 · DNS 관리");
}

QString AppLocalizationsKo::cfaUseZoneSettings() const
{
    return QStringLiteral("공격 대응 모드");
}

QString AppLocalizationsKo::cfaUseCachePurge() const
{
    return QStringLiteral("캐시 지우기");
}

QString AppLocalizationsKo::cfaUseFirewall() const
{
    return QStringLiteral("IP 규칙");
}

QString AppLocalizationsKo::cfaUseAnalytics() const
{
    return QStringLiteral("대시보드");
}

QString AppLocalizationsKo::cfaStep0() const
{
    return QStringLiteral("준비물");
}

QString AppLocalizationsKo::cfaStep1() const
{
    return QStringLiteral("토큰 만들기 쪽 열기");
}

QString AppLocalizationsKo::cfaStep2() const
{
    return QStringLiteral("이름 짓기");
}

QString AppLocalizationsKo::cfaStep3() const
{
    return QStringLiteral("권한 일곱 줄 넣기");
}

QString AppLocalizationsKo::cfaStep4() const
{
    return QStringLiteral("계정 고르기");
}

QString AppLocalizationsKo::cfaStep5() const
{
    return QStringLiteral("도메인 고르기");
}

QString AppLocalizationsKo::cfaStep6() const
{
    return QStringLiteral("나머지는 그대로");
}

QString AppLocalizationsKo::cfaStep7() const
{
    return QStringLiteral("토큰 붙여넣기");
}

QString AppLocalizationsKo::cfaPrev() const
{
    return QStringLiteral("← 이전");
}

QString AppLocalizationsKo::cfaNext() const
{
    return QStringLiteral("다음 →");
}

QString AppLocalizationsKo::cfaHaveToken() const
{
    return QStringLiteral("이미 토큰이 있어요 → 붙여넣기로");
}

QString AppLocalizationsKo::cfaS0Intro() const
{
    return QStringLiteral("Velmar 터미널은 **Cloudflare** 로 내 기기의 개발 서버에 https://이름.내도메인 주소를 붙여 줘요. 시작하기 전에 두 가지가 있어야 해요.");
}

QString AppLocalizationsKo::cfaS0Account() const
{
    return QStringLiteral("**Cloudflare 계정** — 없으면 무료로 만들 수 있어요.");
}

QString AppLocalizationsKo::cfaS0SignUp() const
{
    return QStringLiteral("무료로 가입하기 ↗");
}

QString AppLocalizationsKo::cfaS0Domain() const
{
    return QStringLiteral("**Cloudflare 에 연결된 내 도메인** — Cloudflare 대시보드 첫 화면에 도메인이 보이면 돼요.");
}

QString AppLocalizationsKo::cfaS0DomainHow() const
{
    return QStringLiteral("도메인 연결하는 법 ↗");
}

QString AppLocalizationsKo::cfaS0Token() const
{
    return QStringLiteral("「API 토큰」은 Velmar 터미널이 내 대신 Cloudflare 에서 정해진 일만 하도록 주는 열쇠예요. 비밀번호와 달리 할 수 있는 일을 좁게 정할 수 있고, 언제든 Cloudflare 에서 지울 수 있어요.");
}

QString AppLocalizationsKo::cfaS1Intro() const
{
    return QStringLiteral("아래 단추를 누르면 브라우저에 Cloudflare 의 **API Tokens** 쪽이 열려요. 로그인이 필요할 수 있어요.");
}

QString AppLocalizationsKo::cfaS1Open() const
{
    return QStringLiteral("Cloudflare 토큰 쪽 열기 ↗");
}

QString AppLocalizationsKo::cfaS1Then() const
{
    return QStringLiteral("열린 쪽에서 **Create Token** 을 누른 뒤, 목록 **맨 아래**의 **Custom token** 줄에서 **Get started** 를 눌러요.");
}

QString AppLocalizationsKo::cfaS1Warn() const
{
    return QStringLiteral("위쪽의 「Edit Cloudflare Workers」 같은 서식(template)은 고르지 마세요 — 권한이 달라요.");
}

QString AppLocalizationsKo::cfaS2Intro() const
{
    return QStringLiteral("**Token name** 칸에 알아보기 쉬운 이름을 넣어요. 무엇이든 괜찮아요.");
}

QString AppLocalizationsKo::cfaS3Intro() const
{
    return QStringLiteral("**Permissions** 에서 칸 세 개를 차례로 골라요. 한 줄을 다 고르면 **+ Add more** 로 다음 줄을 더해요. 넷째 ~ 일곱째 줄은 안 쓸 기능이면 빼도 돼요 — 그 기능만 꺼져요.");
}

QString AppLocalizationsKo::cfaS3Line1() const
{
    return QStringLiteral("**첫째 줄** — 내 기기의 터널링(터널링을 쓸 계정에만)");
}

QString AppLocalizationsKo::cfaS3Line2() const
{
    return QStringLiteral("**둘째 줄** — 이름.내도메인 주소(DNS)를 만들고 지워요");
}

QString AppLocalizationsKo::cfaS3Line3() const
{
    return QStringLiteral("**셋째 줄** — 쓸 수 있는 도메인 목록을 읽어요(꼭 필요)");
}

QString AppLocalizationsKo::cfaS3Line4() const
{
    return QStringLiteral("**넷째 줄** — 공격 대응 모드를 켜고 꺼요");
}

QString AppLocalizationsKo::cfaS3Line5() const
{
    return QStringLiteral("**다섯째 줄** — 캐시를 지워요");
}

QString AppLocalizationsKo::cfaS3Line6() const
{
    return QStringLiteral("**여섯째 줄** — IP 허용 · 차단 규칙");
}

QString AppLocalizationsKo::cfaS3Line7() const
{
    return QStringLiteral("**일곱째 줄** — 대시보드 지표");
}

QString AppLocalizationsKo::cfaS3Note() const
{
    return QStringLiteral("가운데 칸은 글자를 쳐서 찾으면 빨라요(예: tunnel). 셋째 줄은 가운데 칸도 「Zone」이에요 — 같은 말이 두 번 나와요.");
}

QString AppLocalizationsKo::cfaS4Intro() const
{
    return QStringLiteral("**Account Resources** 에서 **Include** 옆 칸을 눌러 **내 계정**을 골라요. 보통 「내 이메일's Account」 모양이에요.");
}

QString AppLocalizationsKo::cfaS4Warn() const
{
    return QStringLiteral("**All accounts** 는 고르지 마세요. 지금은 똑같이 되지만, 나중에 계정이 늘거나 다른 사람 계정에 초대받으면 그 계정까지 열쇠가 닿아요.");
}

QString AppLocalizationsKo::cfaS5Intro() const
{
    return QStringLiteral("둘째 · 셋째 줄(Zone)을 넣으면 아래에 **Zone Resources** 가 생겨요. **Include** · **Specific zone** 을 고르고 터널링에 쓸 도메인을 골라요.");
}

QString AppLocalizationsKo::cfaS5Note() const
{
    return QStringLiteral("도메인이 여러 개면 **+ Add more** 로 더해요. 여기서 고르지 않은 도메인은 Velmar 터미널에 나오지 않아요. 내 도메인을 모두 쓰려면 가운데 칸에서 **All zones from an account** → 내 계정.");
}

QString AppLocalizationsKo::cfaS6Intro() const
{
    return QStringLiteral("**Client IP Address Filtering** 과 **TTL** 은 **비워 둬요**.");
}

QString AppLocalizationsKo::cfaS6Why() const
{
    return QStringLiteral("IP 를 넣으면 와이파이가 바뀔 때 막혀요. TTL(만료일)을 넣으면 그날 토큰이 멈춰서 다시 만들어야 해요.");
}

QString AppLocalizationsKo::cfaS6Then() const
{
    return QStringLiteral("맨 아래 **Continue to summary** 를 눌러요. 요약에 넣은 줄들이 보이면 맞아요. 맞으면 **Create Token**.");
}

QString AppLocalizationsKo::cfaS7Intro() const
{
    return QStringLiteral("Cloudflare 가 긴 글자(토큰)를 보여 줘요. **Copy** 를 눌러 복사한 뒤 여기에 붙여넣어요.");
}

QString AppLocalizationsKo::cfaS7Warn() const
{
    return QStringLiteral("토큰은 이번 한 번만 보여요. 창을 닫으면 다시 볼 수 없어요 — 그때는 새로 만들면 돼요. 다른 사람이나 채팅에 보내지 마세요.");
}

QString AppLocalizationsKo::cfaS7After() const
{
    return QStringLiteral("붙여넣으면 Velmar 터미널이 권한 일곱 줄을 하나씩 확인해요. 보관함에 암호로 감싸 두니 다른 기기에서는 다시 넣지 않아도 돼요.");
}

QString AppLocalizationsKo::cfaPaste() const
{
    return QStringLiteral("여기에 붙여넣기 (Ctrl+V)");
}

QString AppLocalizationsKo::cfaCheck() const
{
    return QStringLiteral("확인");
}

QString AppLocalizationsKo::cfaOffline() const
{
    return QStringLiteral("Cloudflare 에 닿지 않아요. 인터넷 연결을 확인한 뒤 다시 확인해 주세요.");
}

QString AppLocalizationsKo::cfaUnauthorized() const
{
    return QStringLiteral("토큰이 맞지 않아요. 복사할 때 앞뒤가 잘리지 않았는지 보고, 안 되면 새로 만들어 주세요.");
}

QString AppLocalizationsKo::cfaExpired() const
{
    return QStringLiteral("이 토큰은 기한(TTL)이 지났어요. 새로 만들 때 TTL 은 비워 두세요.");
}

QString AppLocalizationsKo::cfaDisabled() const
{
    return QStringLiteral("이 토큰은 Cloudflare 에서 꺼져 있어요. 다시 켜거나 새로 만들어 주세요.");
}

QString AppLocalizationsKo::cfaManyAccounts() const
{
    return QStringLiteral("이 토큰은 계정 여러 개에 닿아요. 쓸 계정을 골라 주세요. (다음에는 「계정 고르기」에서 내 계정 하나만 고르면 이 물음이 없어요.)");
}

QString AppLocalizationsKo::cfaNoAccount() const
{
    return QStringLiteral("토큰은 맞지만 이 토큰으로 볼 수 있는 계정 · 도메인이 없어요. **Account Resources** 에서 내 계정을, **Zone Resources** 에서 도메인을 골랐는지 봐 주세요.");
}

QString AppLocalizationsKo::cfaNoZoneRead() const
{
    return QStringLiteral("이 토큰에는 **Zone · Read** 권한이 없어요. 셋째 줄을 넣어 주세요.");
}

QString AppLocalizationsKo::cfaNoZones() const
{
    return QStringLiteral("이 토큰으로 쓸 수 있는 도메인이 없어요. **Zone Resources** 에서 도메인을 골라 주세요.");
}

QString AppLocalizationsKo::cfaFixHint() const
{
    return QStringLiteral("Cloudflare 의 API Tokens 목록에서 그 토큰의 「...」 › Edit 로 고치거나, 새로 만들어 붙여넣어 주세요.");
}

// Dashboard page

QString AppLocalizationsKo::dashTitle() const
{
    return QStringLiteral("대시보드");
}

QString AppLocalizationsKo::dashSubtitle() const
{
    return QStringLiteral("Cloudflare 존의 요청 · 캐시 · 위협 — 5분마다 새로 읽어요");
}

QString AppLocalizationsKo::dashNoteZonesOnly() const
{
    return QStringLiteral("대시보드는 Cloudflare 존만 보여요 — AWS 지표는 없어요(EC2 는 클라우드 › EC2).");
}

QString AppLocalizationsKo::dashNoteEvery() const
{
    return QStringLiteral("5분마다 새로 읽어요 · 기간은 Cloudflare 요금제가 허락하는 만큼이에요.");
}

QString AppLocalizationsKo::dashNoteTap() const
{
    return QStringLiteral("카드를 누르면 클라우드 › Cloudflare 의 그 존으로 가요.");
}

QString AppLocalizationsKo::dashConnectTitle() const
{
    return QStringLiteral("Cloudflare 계정 연결하기");
}

QString AppLocalizationsKo::dashConnectHint() const
{
    return QStringLiteral("API 토큰 하나면 존마다 카드가 생겨요");
}

QString AppLocalizationsKo::dashAllAccounts() const
{
    return QStringLiteral("전체");
}

QString AppLocalizationsKo::dashPeriodDay() const
{
    return QStringLiteral("24시간");
}

QString AppLocalizationsKo::dashPeriodWeek() const
{
    return QStringLiteral("7일");
}

QString AppLocalizationsKo::dashPeriodMonth() const
{
    return QStringLiteral("30일");
}

QString AppLocalizationsKo::dashPeriodQuarter() const
{
    return QStringLiteral("90일");
}

QString AppLocalizationsKo::dashPeriodYear() const
{
    return QStringLiteral("1년");
}

QString AppLocalizationsKo::dashDayButton() const
{
    return QStringLiteral("날짜…");
}

QString AppLocalizationsKo::dashDayTip() const
{
    return QStringLiteral("고른 날 하루(0시 ~ 24시)를 봐요 — 시간별 기록이 남은 날(최근 며칠)은 시간별 그래프, 그보다 오래된 날은 그날 합계예요.");
}

QString AppLocalizationsKo::dashRefreshNow() const
{
    return QStringLiteral("지금 갱신");
}

QString AppLocalizationsKo::dashLoadingZones() const
{
    return QStringLiteral("존을 읽는 중…");
}

QString AppLocalizationsKo::dashNoZones() const
{
    return QStringLiteral("쓸 수 있는 존이 없어요.");
}

QString AppLocalizationsKo::dashForbidden() const
{
    return QStringLiteral("토큰에 Analytics · Read 권한이 없어요 — 클라우드 › 계정에서 권한을 더해요.");
}

QString AppLocalizationsKo::dashPlanLacks() const
{
    return QStringLiteral("이 기간은 요금제에서 볼 수 없어요 — 다른 기간을 골라요.");
}

QString AppLocalizationsKo::dashWaiting() const
{
    return QStringLiteral("…");
}

QString AppLocalizationsKo::dashDayTotal() const
{
    return QStringLiteral("그날 합계 — 시간별 그래프는 보관 기간 밖이에요");
}

QString AppLocalizationsKo::dashRequestsHourly() const
{
    return QStringLiteral("요청 수 · 시간별");
}

QString AppLocalizationsKo::dashRequestsDaily() const
{
    return QStringLiteral("요청 수 · 일별");
}

QString AppLocalizationsKo::dashRequests() const
{
    return QStringLiteral("요청");
}

QString AppLocalizationsKo::dashCacheRatio() const
{
    return QStringLiteral("캐시 비율");
}

QString AppLocalizationsKo::dashTraffic() const
{
    return QStringLiteral("전송량");
}

QString AppLocalizationsKo::dashThreats() const
{
    return QStringLiteral("막은 위협");
}

QString AppLocalizationsKo::dash4xx() const
{
    return QStringLiteral("4xx 응답");
}

QString AppLocalizationsKo::dash5xx() const
{
    return QStringLiteral("5xx 응답");
}

QString AppLocalizationsKo::dashPickDayTitle() const
{
    return QStringLiteral("날짜 선택");
}

QString AppLocalizationsKo::dashPickDayOk() const
{
    return QStringLiteral("확인");
}

// ---- AWS account views and the accounts tab

QString AppLocalizationsKo::awsSectionTitle() const
{
    return QStringLiteral("AWS 계정");
}

QString AppLocalizationsKo::awsImport() const
{
    return QStringLiteral("~/.aws 에서 가져오기");
}

QString AppLocalizationsKo::awsAdd() const
{
    return QStringLiteral("+ AWS 계정 추가");
}

QString AppLocalizationsKo::awsNone() const
{
    return QStringLiteral("아직 없어요 — EC2 목록 · 접속 · 내 IP 로 열기에 써요.");
}

QString AppLocalizationsKo::awsNoRegionChosen() const
{
    return QStringLiteral("고른 리전 없음");
}

QString AppLocalizationsKo::awsPermsCount(qint64 granted) const
{
    return QStringLiteral("권한 ") % num(granted) % QStringLiteral("/6");
}

QString AppLocalizationsKo::awsKeyLabel() const
{
    return QStringLiteral("액세스 키");
}

QString AppLocalizationsKo::awsAccountIdLabel() const
{
    return QStringLiteral("계정 ID");
}

QString AppLocalizationsKo::awsUserLabel() const
{
    return QStringLiteral("사용자");
}

QString AppLocalizationsKo::awsRegionsLabel() const
{
    return QStringLiteral("리전");
}

QString AppLocalizationsKo::awsPickRegions() const
{
    return QStringLiteral("리전 고르기");
}

QString AppLocalizationsKo::awsRegionsNote() const
{
    return QStringLiteral("EC2 목록이 훑는 곳이에요. 처음에는 EC2 가 있는 리전을 골라 뒀어요.");
}

QString AppLocalizationsKo::awsUseDescribeInstances() const
{
    return QStringLiteral("EC2 목록 — 꼭 필요");
}

QString AppLocalizationsKo::awsUseDescribeRegions() const
{
    return QStringLiteral("켜진 리전");
}

QString AppLocalizationsKo::awsUseDescribeGroups() const
{
    return QStringLiteral("내 IP 로 열기의 보안 그룹");
}

QString AppLocalizationsKo::awsUseDescribeRules() const
{
    return QStringLiteral("이 기기가 연 규칙 찾기");
}

QString AppLocalizationsKo::awsUseAuthorize() const
{
    return QStringLiteral("내 IP 로 열기");
}

QString AppLocalizationsKo::awsUseRevoke() const
{
    return QStringLiteral("닫기");
}

QString AppLocalizationsKo::awsPermFirstUse() const
{
    return QStringLiteral("보안 그룹이 없어 처음 쓸 때 확인");
}

QString AppLocalizationsKo::awsPermsNote() const
{
    return QStringLiteral("열기 · 닫기는 DryRun 으로 시험해요 — 아무것도 바뀌지 않아요. 없는 줄은 그 기능만 꺼져요.");
}

QString AppLocalizationsKo::awsRemoveNote() const
{
    return QStringLiteral("보관함에서 키를 지워요 — 모든 기기에서 끊겨요.");
}

QString AppLocalizationsKo::awsRemoveBody() const
{
    return QStringLiteral("보관함에서 키를 지워요 — 모든 기기에서 이 계정의 EC2 목록이 사라져요. AWS 의 사용자 · 키는 그대로예요(필요 없으면 AWS 콘솔에서 지워요).");
}

QString AppLocalizationsKo::awsRenameHint() const
{
    return QStringLiteral("예: 회사 · 개인 (비우면 계정 ID)");
}

QString AppLocalizationsKo::awsStep0() const
{
    return QStringLiteral("IAM 사용자");
}

QString AppLocalizationsKo::awsStep1() const
{
    return QStringLiteral("정책 붙이기");
}

QString AppLocalizationsKo::awsStep2() const
{
    return QStringLiteral("액세스 키");
}

QString AppLocalizationsKo::awsStep3() const
{
    return QStringLiteral("붙여넣기");
}

QString AppLocalizationsKo::awsHaveKey() const
{
    return QStringLiteral("이미 키가 있어요 → 붙여넣기로");
}

QString AppLocalizationsKo::awsS0Intro() const
{
    return QStringLiteral("AWS 콘솔의 **IAM › Users › Create user** 에서 Velmar 터미널 전용 사용자를 만들어요. 이름은 **velmar-terminal** 처럼 알아보기 쉽게 지어요. **Provide user access to the AWS Management Console** 은 켜지 않아요 — 키로만 쓰는 사용자예요. 권한은 다음 단계에서 붙이니 그대로 **Next** → **Create user**.");
}

QString AppLocalizationsKo::awsS0Open() const
{
    return QStringLiteral("IAM 사용자 만들기 열기");
}

QString AppLocalizationsKo::awsS0Note() const
{
    return QStringLiteral("내 계정의 모든 권한을 가진 키 대신, 할 수 있는 일이 정해진 사용자를 따로 두면 키가 새어도 피해가 작아요.");
}

QString AppLocalizationsKo::awsS1Intro() const
{
    return QStringLiteral("**IAM › Users › velmar-terminal › Add permissions › Create inline policy** 에서 **JSON** 을 고르고, 안에 있던 글을 지운 뒤 아래를 그대로 붙여넣어요. 정책 이름은 **velmar-terminal** 처럼 지어요.");
}

QString AppLocalizationsKo::awsS1Note() const
{
    return QStringLiteral("읽기 넷(EC2 목록 · 리전 · 보안 그룹 · 규칙) + 보안 그룹의 SSH 규칙 열고 닫기 둘 — 서버를 켜고 끄거나 지울 수는 없어요.");
}

QString AppLocalizationsKo::awsCopyPolicy() const
{
    return QStringLiteral("정책 복사");
}

QString AppLocalizationsKo::awsPolicyCopied() const
{
    return QStringLiteral("복사했어요");
}

QString AppLocalizationsKo::awsS2Intro() const
{
    return QStringLiteral("그 사용자의 **Security credentials › Access keys › Create access key** 에서 쓰임새로 **Application running outside AWS** 를 고르고 만들어요.");
}

QString AppLocalizationsKo::awsS2Warn() const
{
    return QStringLiteral("비밀 액세스 키(Secret access key)는 만든 화면에서 한 번만 보여요. 바로 다음 단계에 붙여넣거나 .csv 를 받아 안전한 곳에 두세요.");
}

QString AppLocalizationsKo::awsS3Intro() const
{
    return QStringLiteral("**Access key** 와 **Secret access key** 를 붙여넣고 확인을 눌러요. 키가 맞는지 · 권한 여섯 줄 · EC2 가 있는 리전을 살펴봐요.");
}

QString AppLocalizationsKo::awsS3Note() const
{
    return QStringLiteral("키는 보관함에 암호문으로 두고 다른 기기는 다시 넣지 않아요. 화면에는 끝 4글자만 보여요.");
}

QString AppLocalizationsKo::awsKeyIdHint() const
{
    return QStringLiteral("액세스 키 ID (AKIA…)");
}

QString AppLocalizationsKo::awsSecretHint() const
{
    return QStringLiteral("비밀 액세스 키");
}

QString AppLocalizationsKo::awsKeyInvalid() const
{
    return QStringLiteral("키가 맞지 않아요 — 액세스 키 ID 와 비밀 키를 다시 붙여넣어요. 지웠거나 끈(Inactive) 키일 수도 있어요.");
}

QString AppLocalizationsKo::awsKeyClockSkew() const
{
    return QStringLiteral("이 기기의 시각이 맞지 않아 AWS 가 거절했어요 — 시스템 시계를 인터넷 시간에 맞추도록(NTP) 켜 주세요.");
}

QString AppLocalizationsKo::awsNoListPermission() const
{
    return QStringLiteral("키는 맞는데 EC2 목록을 읽을 권한이 없어요 — 2단계 정책을 붙였는지 봐요.");
}

QString AppLocalizationsKo::awsSeePolicyStep() const
{
    return QStringLiteral("2. 정책 붙이기 다시 보기");
}

QString AppLocalizationsKo::awsRegionPickerTitle() const
{
    return QStringLiteral("EC2 목록에 넣을 리전");
}

QString AppLocalizationsKo::awsNoProfiles() const
{
    return QStringLiteral("~/.aws/credentials · config 에 키가 있는 프로필이 없어요.");
}

QString AppLocalizationsKo::awsProfileSso() const
{
    return QStringLiteral("SSO — 이번 판은 건너뛰어요");
}

QString AppLocalizationsKo::awsProfileNoKey() const
{
    return QStringLiteral("키 없음");
}

QString AppLocalizationsKo::awsProfileTemporary() const
{
    return QStringLiteral("임시 키 — 곧 만료돼 넣지 않아요");
}

QString AppLocalizationsKo::awsProfilesNote() const
{
    return QStringLiteral("고른 프로필의 키를 확인한 뒤 보관함에 넣어요. 되도록 최소 권한 사용자(따라 하기 ②)의 키를 써요.");
}

QString AppLocalizationsKo::accountsVaultClosed() const
{
    return QStringLiteral("보관함이 열려야 Cloudflare 에 연결할 수 있어요.");
}

QString AppLocalizationsKo::accountsIntro() const
{
    return QStringLiteral("키 · 토큰은 보관함에 암호문으로 두어요 — 다른 기기에서는 다시 넣지 않아요.");
}

QString AppLocalizationsKo::accountsRecheckAll() const
{
    return QStringLiteral("모두 다시 확인");
}

QString AppLocalizationsKo::accountsFootnote() const
{
    return QStringLiteral("AWS · Cloudflare 에서 키 · 토큰 권한을 고쳤으면 「모두 다시 확인」을 눌러요 — 이 탭을 열거나 앱으로 돌아오면 저절로도 확인해요.");
}

QString AppLocalizationsKo::sshImportAction() const
{
    return QStringLiteral("~/.ssh/config 가져오기");
}

QString AppLocalizationsKo::sshImportTitle() const
{
    return QStringLiteral("~/.ssh/config 에서 가져오기");
}

QString AppLocalizationsKo::sshImportReading() const
{
    return QStringLiteral("읽는 중…");
}

QString AppLocalizationsKo::sshImportMissing(const QString &path) const
{
    return path % QStringLiteral(" 파일이 없어요. ssh 설정에 적어 둔 호스트를 여기로 가져올 수 있어요.");
}

QString AppLocalizationsKo::sshImportNone() const
{
    return QStringLiteral("Host 줄에 이름이 적힌 호스트가 없어요.");
}

QString AppLocalizationsKo::sshImportSummary(qint64 total, qint64 ready) const
{
    return QStringLiteral("호스트 ") % num(total) % QStringLiteral("개 중 ") % num(ready) % QStringLiteral("개를 더할 수 있어요");
}

QString AppLocalizationsKo::sshImportNote() const
{
    return QStringLiteral("새 키는 보관함에 암호화해 넣고 이 계정의 모든 기기에 동기화해요. 암호가 걸린 키는 접속할 때 암호를 물어요.");
}

QString AppLocalizationsKo::sshImportPresent() const
{
    return QStringLiteral("이미 있어요");
}

QString AppLocalizationsKo::sshImportViaProxy() const
{
    return QStringLiteral("다른 호스트를 거쳐 접속해서 가져올 수 없어요");
}

QString AppLocalizationsKo::sshImportKey(const QString &keyName) const
{
    return QStringLiteral("키 ") % keyName;
}

QString AppLocalizationsKo::sshImportNewKey(const QString &keyName) const
{
    return QStringLiteral("키 ") % keyName % QStringLiteral(" · 새로 보관");
}

QString AppLocalizationsKo::sshImportPassword() const
{
    return QStringLiteral("비밀번호 · 접속할 때 물어요");
}

QString AppLocalizationsKo::sshImportKeyUnreadable() const
{
    return QStringLiteral("키 파일을 읽지 못해 비밀번호로 접속해요");
}

QString AppLocalizationsKo::sshImportAll() const
{
    return QStringLiteral("모두");
}

QString AppLocalizationsKo::sshImportApply(qint64 count) const
{
    return num(count) % QStringLiteral("개 가져오기");
}

QString AppLocalizationsKo::sshImportProgress(qint64 done, qint64 count) const
{
    return QStringLiteral("가져오는 중 ") % num(done) % QStringLiteral("/") % num(count);
}

} // namespace vt
