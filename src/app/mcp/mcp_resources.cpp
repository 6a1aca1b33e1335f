/*
 * Builds the plain-text pages that agents read and hands them out by address.
 * McpTools::resourceText picks a page by its URI: the tool guide is fixed text joined once and
 * kept, while the rules and permissions pages are put together afresh on each call, so a changed
 * rule, grade or host shows at the next read. Those two pages draw on optional callbacks and an
 * optional host book, and a default stands in for whatever is not set. The tables hold one string
 * per output line, and joinLines turns them into text.
 */
#include "app/hosts/host_book.h"
#include "app/mcp/mcp_tools.h"
#include "domain/models/ai_policy.h"

#include <algorithm>

// The three texts agents read about this app: the person's rules, the tool guide and the
// permissions page.

namespace vt {

namespace agenttexts {

// The deploy tools of Kestrow's own MCP server, which the guide names.
#define DEPLOY_PLAN_TOOL "get_deploy_plan"
// These names are macros rather than constants because the guide pastes them between string
// literals, which the compiler joins only when each piece is itself a literal. They are undefined
// again right after the table, so they do not leak into later code.
#define DEPLOY_ROUND_TOOL "record_deploy_round"

// A comma ends a line of the guide; literals with no comma between them run together into one
// line. Dropping a comma therefore merges two lines without a compile error, which would break a
// Markdown table row or list item. Tool names are typed here as plain text, so a rename in the
// tool table has to be repeated here by hand.
const char *const kGuide[] = {
    "# velmar-term 도구 안내",
    "",
    "velmar-term 은 사람이 쓰는 데스크톱 앱이에요. 저장된 SSH 서버 · 이 기기의 터미널 · 연결된 AWS 계정(EC2) · Cloudflare "
    "계정(존)을",
    "AI 가 이 MCP 도구로 다뤄요. 사람은 앱 화면에서 같은 세션을 보고, 확인 · 거절 · 가로채기를 해요.",
    "",
    "## 먼저 지킬 것",
    "- 🔴 정보는 도구로 얻어요. 터미널 세션을 열어 `aws` · `curl` · `cloudflared` · `ssh` 로 찾지 마세요. AWS 키 · "
    "Cloudflare 토큰은",
    "  앱 보관함에만 있고 셸에는 없어요 — AI 에게도 주지 않아요.",
    "- 🔴 `list_work_logs` · `read_session_output` 은 **지나간 일**의 기록이에요. 지금 상태(서버 목록 · 트래픽)를 "
    "알려고 읽지 마세요.",
    "- 연결하면 velmar-term://rules(운영 수칙) · velmar-term://permissions(등급 · 할 수 없는 일)를 읽으세요.",
    "- 결과는 늘 JSON 하나예요. 실패는 `isError` + `{code, error, hint}` — hint 대로 하고, 사용자에게 error 를 그대로 "
    "전하세요.",
    "- 앱이 업데이트되면 도구가 늘거나 바뀌어요. 안내에 있는 도구가 목록에 없으면 AI 쪽(클라이언트)에서 MCP 를 다시 "
    "붙여야 새 목록이 보여요.",
    "",
    "## 하고 싶은 것 → 도구",
    "| 하고 싶은 것 | 도구 |",
    "|---|---|",
    "| 연결 · 짝짓기 · 보관함 · 멈춤 상태 | `get_status` |",
    "| 저장된 SSH 서버 찾기 | `list_hosts` → `get_host` |",
    "| **AWS EC2 서버 목록**(계정 · 리전 · 상태 · 공개 IP · 등급) | `list_cloud_instances` |",
    "| **Cloudflare 존 트래픽 · 캐시 · 위협 · 5xx · 공격 대응 여부** | `get_zone_summary` |",
    "| 서버(또는 이 기기)에 접속 | `open_session` → (기다림이면) `list_sessions` + `wait_seconds` |",
    "| 명령 하나를 돌려 종료 코드 · 출력 받기 | `run_command` |",
    "| 대화형 입력(sudo 비밀번호 · vim · top) | `send_input` · `send_keys` → `wait_output` · `read_output` |",
    "| 운영 · 스테이징에서 입력하기 | `request_work` → `get_work_request`(wait_seconds) |",
    "| 지난 일 · 지난 출력 | `list_work_logs` · `read_session_output` |",
    "| 호스트를 Kestrow 환경과 짝짓기 | `link_host_kestrow` |",
    "| 운영 비밀 값(키 이름 · 채워짐) · 빈 키에 값 만들기 | `list_secrets` · `generate_secret` |",
    "| 서버에 비밀 파일(secrets.yaml) 쓰기(값은 AI 에게 안 보임) | `write_secrets_file` |",
    "| 서버가 git 으로 받게 — SSH 저장소: 읽기 전용 배포 키 | `create_deploy_key` → (사람이 저장소에 공개 키) → "
    "`install_deploy_key` · `list_deploy_keys` |",
    "| 서버가 git 으로 받게 — https 저장소: 읽기 전용 배포 토큰 | (사람이 호스트 › 키 › 「배포 토큰」에 넣음) → "
    "`install_deploy_token` |",
    "| 이 기기의 배포 파일을 서버로 | `upload_files`(운영 · 스테이징은 `request_work` 에 `local_root`) |",
    "| Cloudflare DNS 보기 · 바꾸기 신청 | `list_dns_records` · `upsert_dns_record` · `delete_dns_record` |",
    "| 이 기기 포트를 공개 주소로(터널링) 보기 · 켜기 신청 · 끄기 | `list_tunnels` · `request_tunnel` · `disable_tunnel` "
    "|",
    "| 끝 | `report_result` · `close_session` |",
    "",
    "## 배포 · 운영 (Velmar Kestrow와 함께)",
    "Kestrow MCP 와 이 MCP 가 둘 다 붙어 있으면 이 차례로 해요. 손으로 명령을 쳐서 세팅하지 말고 **저장소의 배포 "
    "파일**로 해요.",
    "1. Kestrow `" DEPLOY_PLAN_TOOL "` 으로 계획(설계도 · 환경 · 배포 파일 키 이름 · 오픈 기준)을 읽어요.",
    "2. 서버 호스트를 그 환경과 짝지어요 — `link_host_kestrow {host_id, project, env}`.",
    "3. 저장소에 `deploy/`(설치 스크립트 · 서비스 · 역프록시 · 마이그레이션 차례)를 쓰고 사람에게 보여요.",
    "4. 스테이징 · 운영이면 `request_work` — 단계 · 되돌리는 법 · `local_root`(올릴 폴더) · `kestrow {project, round}` "
    "를 넣고 사람이 확인하기를 기다려요.",
    "5. `upload_files` 로 `deploy/` · 산출물을 올려요.",
    "   보내는 방법(Kestrow 환경의 `ship`): **git** 이면 저장소가 SSH 꼴일 때 `create_deploy_key` 의 공개 키를 "
    "사람에게 보여 저장소의 읽기 전용",
    "   배포 키로 넣게 한 뒤 `install_deploy_key`(결과의 `clone_url`), https 꼴일 때 사람이 배포 토큰을 앱에 넣은 뒤 "
    "`install_deploy_token` →",
    "   서버에서 그 사용자로 `git clone --depth 1 --branch <tag> <clone_url>`. 같은 호스트에 세션이 여럿이면 "
    "`session_id` 로 고를 수 있어요. **sftp** 면 이 기기에서 `git archive` 로 묶은 `.tgz` 를",
    "   `upload_files {…, extract_to}` 로 올려 풀어요(작업 폴더를 그대로 올리지 않아요).",
    "6. `list_secrets {set: {project, env}, expected: <npx velmar config secrets --json 의 경로들>}` 로 `missing` 을 "
    "보고 — 빈 것은 사용자에게 알리거나",
    "   무작위로 되는 것만 `generate_secret` — `write_secrets_file {instance_path: /etc/<앱>/<인스턴스>}` 로 "
    "secrets.yaml 을 써요(값은 결과에 오지 않아요).",
    "7. `run_command` 로 설치 스크립트를 돌려요. 도메인은 `upsert_dns_record`(사람 허락) 뒤 HTTPS 응답을 확인해요.",
    "8. 결과를 Kestrow `" DEPLOY_ROUND_TOOL "` 에 **근거 `request_id`** 와 함께 적고 `report_result {commit}`(서버에서 "
                                            "받은 · 묶은 커밋)로 끝내요. 스테이징에서 먼저, 그다음 운영.",
    "- 오픈 확인은 사람이 해요. 비밀 값은 Kestrow에 적지 마세요(키 이름만).",
    "",
    "## 클라우드 (읽기 · DNS 는 신청)",
    "- EC2 → 접속: `list_cloud_instances` 의 `host_id` 로 `open_session`. `host_id` 가 null 이면 아직 접속 정보(사용자 "
    "· 키)가 없어요 —",
    "  사람에게 「클라우드 › EC2 에서 그 서버의 접속 정보를 정해 달라」고 하세요.",
    "- AWS · Cloudflare 계정이 없으면 빈 목록 + hint 가 와요 — 사람이 앱의 「클라우드 › 계정」에서 연결해요.",
    "- DNS 는 `upsert_dns_record` · `delete_dns_record` 로 **신청**만 해요 — 사람이 AI 패널 카드에서 앞 값 → 새 값을 "
    "보고 확인해야 한 번 실행돼요.",
    "  결과는 `get_work_request {request_id: \"dns-…\", wait_seconds}`. 이 기기 터널이 만든 레코드(locked)는 못 바꿔요.",
    "- 터널링(이 기기 포트 → 공개 주소)은 `request_tunnel` 로 **신청**만 해요 — 사람이 카드에서 확인해야 열려요(결과는 "
    "`get_work_request {request_id: \"tun-…\"}`). 도메인 루트는 사람만.",
    "  `disable_tunnel` 은 내가 신청해 켠 것만 바로 꺼지고, 사람이 켠 터널은 카드로 물어요(Kestrow · 터미널을 받치는 "
    "터널일 수 있어요). 지우기 · 포트 고치기는 사람만.",
    "- 보안 그룹 · 「내 IP 로 열기」 · 캐시 · 보안 설정을 바꾸는 도구는 없어요. 필요하면 사람에게 부탁하세요.",
    "",
    "## 세션 상태와 기다리기 (🔴 기다림은 실패가 아니에요)",
    "`open_session` · `list_sessions` 의 `state`:",
    "- `connected` — 바로 쓰면 돼요.",
    "- `connecting` — 붙는 중. `list_sessions` 에 `session_id` + `wait_seconds`(≤50)로 바뀔 때까지 기다리세요.",
    "- `waiting_for_person` — 사람이 앱에서 할 일이 있어요(`waiting_for`):",
    "  - `host_key` · `host_key_changed` 서버 지문 확인 · `password` · `passphrase` · `moved_password` 비밀번호 넣기",
    "  - `port_closed` — EC2 의 SSH 포트가 이 기기 IP 에 닫혀 있어요. AI 는 열 수 없어요. 사람이 AI 패널 카드에서",
    "    「내 IP 로 열기」를 누르면 **같은 session_id** 가 다시 접속해요(거절하면 closed).",
    "  → 사용자에게 무엇을 해 달라는지 한 줄로 알리고, `list_sessions {session_id, wait_seconds: 50}` 을 되풀이해 "
    "기다리세요.",
    "    사용자가 그만하라고 하기 전에는 실패로 보고하지 마세요.",
    "- `closed` — 끝났어요. 다시 하려면 `open_session`.",
    "",
    "## 등급과 입력",
    "- 개발: 입력 됨 · 스테이징(이 기기 포함): 작업 모드에서만 입력 · 운영: 작업 모드에서만 세션 · 출력 · 입력.",
    "- 막히면 `WORK_MODE_REQUIRED` — `request_work` 로 목적 · 단계 · 되돌리기를 올리고 사람이 확인하면 그 시간 동안 "
    "열려요.",
    "- `INPUT_HELD` 는 사람이 입력권을 가져간 것(가로채기) — 사람이 돌려줄 때까지 기다려요. `STOPPED` 는 즉시 멈춤 — "
    "사람에게 물어요.",
};

#undef DEPLOY_PLAN_TOOL
#undef DEPLOY_ROUND_TOOL

// {grade}, {minutes} and {hosts} are filled at each read.
const char *const kPermissions[] = {
    "# velmar-term 권한",
    "",
    "## 등급별로 AI 가 할 수 있는 것",
    "",
    "| 등급 | 세션 열기 | 출력 보기 | 입력 |",
    "|---|---|---|---|",
    "| 개발 | 됨 | 됨 | 됨 |",
    "| 스테이징 | 됨 | 됨 | 작업 모드에서만 |",
    "| 운영 | 작업 모드에서만 | 작업 모드에서만 | 작업 모드에서만 |",
    "",
    "- 이 기기(로컬 터미널, host_id `local`)의 등급: **{grade}**",
    "- 작업 모드: `request_work` 로 신청 → 사람이 확인하면 그 호스트 · 나에게만 정한 시간 동안 입력이 열려요. 시간을 "
    "적지 않으면 {minutes}분 · 최대 120분. 늘리려면 `request_more_time`.",
    "- 작업 기록(`list_work_logs`)은 모든 등급에서 읽을 수 있어요(명령 속 비밀은 가려져 있어요). 지난 "
    "출력(`read_session_output`)은 「출력 보기」 칸과 같은 규칙이에요 — 운영은 그 호스트에 내 작업 모드가 열려 있을 "
    "때만. 읽은 것은 기록에 「기록 읽음」으로 남아요.",
    "- 사람은 언제든 즉시 멈춤(모든 AI 입력 · 작업 모드 끝) · 가로채기(입력권을 사람에게)를 할 수 있어요.",
    "",
    "## AI 용 계정이 있는 호스트",
    "",
    "{hosts}",
    "",
    "이 호스트는 그 계정으로 접속하고, 등급 대신 서버의 그 계정 권한을 따라요(작업 신청 없이).",
    "",
    "## 비밀 묶음(운영 비밀 값)",
    "",
    "키 이름 · 채워짐 보기(`list_secrets`) · 빈 키에 값 만들기(`generate_secret`) · 서버에 비밀 파일 "
    "쓰기(`write_secrets_file` — 스테이징 · 운영은 작업 모드에서만)만 돼요. 값을 읽거나 바꾸는 것은 사람만이고, 값이 "
    "결과 · 출력 · 기록에 나오면 `••••` 로 가려져요.",
    "",
    "## 막는 방법",
    "",
    "앱은 명령 문자열로 거르지 않아요(`bash -c` · 스크립트로 우회되니까요). 막는 것은 「입력할 수 있느냐」예요.",
    "",
    "## AI 가 할 수 없는 일(도구가 없어요)",
    "",
    "호스트 · 키 · 그룹 만들기 · 고치기 · 지우기(호스트의 Kestrow 짝만 `link_host_kestrow`) · 등급 바꾸기 · 비밀번호 · "
    "개인키 읽기 · 작업 신청 확인 · 시간 늘리기 확정 · 즉시 멈춤 풀기 · 짝짓기 · 권한 · 운영 수칙 바꾸기 · 처음 보는 "
    "서버 지문 신뢰 · 보관함 · 계정 · 다른 AI 의 세션 보기(사람이 열어 줄 때만) · 클라우드 바꾸기(보안 그룹 · 「내 IP "
    "로 열기」 · 캐시 · 보안 · AWS 키 · Cloudflare 토큰 — 읽기만: `list_cloud_instances` · `get_zone_summary`). DNS 는 "
    "신청만(`upsert_dns_record` · `delete_dns_record` — 사람이 카드에서 한 번마다 확인). 터널도 켜기는 "
    "신청만(`request_tunnel`) · 끄기는 내가 켠 것만 바로(`disable_tunnel`) · 지우기 · 포트 고치기는 사람만.",
};

// Taking the array by reference lets the compiler deduce N, so a table can grow or shrink without
// a separate count. The last line gets a newline too: {"a", "b"} becomes "a\nb\n".
template<size_t N>
QString joinLines(const char *const (&lines)[N])
{
    QString text;
    // The tables hold Korean text as narrow literals, so the bytes are decoded as UTF-8; a Latin-1
    // conversion would garble them.
    for (const char *line : lines)
        text += QString::fromUtf8(line) + QLatin1Char('\n');
    return text;
}

// Gives the word used for a grade in the first column of the kPermissions table, so a reader can
// take the word put in for {grade} and find its row. Change the words in both places together.
QString gradeWord(ServerGrade grade)
{
    // There is no default label, so a compiler that checks enum switches can point here when a
    // grade is added.
    switch (grade) {
    case ServerGrade::development:
        return QStringLiteral("개발");
    case ServerGrade::staging:
        return QStringLiteral("스테이징");
    case ServerGrade::production:
        return QStringLiteral("운영");
    }
    // Reached only by a value outside the three named grades. It is then described as staging,
    // where the page allows input in work mode only, rather than as development, where input is
    // open.
    return QStringLiteral("스테이징");
}

} // namespace agenttexts

// The guide has no placeholders, so one copy can serve the whole run. The text is joined on the
// first call, and the returned reference stays valid until static objects are destroyed at exit.
const QString &mcp::toolGuide()
{
    static const QString guide = agenttexts::joinLines(agenttexts::kGuide);
    return guide;
}

// Compares the whole URI, so a trailing slash or an added query matches nothing.
QString McpTools::resourceText(const QString &uri) const
{
    if (uri == mcp::rulesUri)
        return rulesText();
    if (uri == mcp::guideUri)
        return mcp::toolGuide();
    if (uri == mcp::permissionsUri)
        return permissionsText();
    // An unknown URI yields a null string. The three known pages carry fixed text, so they are not
    // null, and a caller can tell the cases apart with isNull().
    return {};
}

// Puts a fixed heading, which says that permissions do the actual blocking, in front of the
// person's own rules.
QString McpTools::rulesText() const
{
    // An unset callback counts the same as one that returns a null string; both lead to the
    // default rules below.
    QString given = rules ? rules() : QString();
    // The test is isNull, not isEmpty: rules that are empty but not null are kept as given, and
    // the page then shows just the heading. Using isEmpty would bring the default rules back in
    // that case.
    if (given.isNull())
        given = AiPolicy::defaultRules();
    // The rules are appended with + rather than filled in through arg(), so text such as "%1" or
    // "100%" in them comes out unchanged.
    return QStringLiteral("# velmar-term 운영 수칙\n\n사람이 정한 수칙이에요. 안내이고, 실제로 막는 것은 "
                          "권한(velmar-term://permissions)이에요.\n\n")
                          + given + QLatin1Char('\n');
}

// Fills the kPermissions template from the current hosts, local grade and default work time.
// Nothing is cached, since these can change between two reads.
QString McpTools::permissionsText() const
{
    QStringList hostLines;
    // Without a host book the list stays empty and the page shows the line for "none", just as it
    // does when no host has an AI account.
    if (hosts) {
        QList<Host> withAccount;
        for (const Host &host : hosts->hosts()) {
            if (host.aiAccount)
                withAccount << host;
        }
        // Orders hosts by name so the page does not depend on the order in the book; hosts with
        // equal names keep their book order. QString's < compares code units, so "Web" comes
        // before "api".
        std::stable_sort(withAccount.begin(), withAccount.end(),
                         [](const Host &a, const Host &b) { return a.name < b.name; });
        // The loop above let in only hosts with aiAccount set, so reading the username here is
        // valid. Passing the three values in one arg() call fills them in a single pass: a host
        // named "db %2" keeps its "%2", whereas chained calls would replace it.
        for (const Host &host : withAccount) {
            hostLines << QStringLiteral("- %1 (`%2`) — AI 용 계정 `%3`") .arg(host.name, host.id,
                                                                              host.aiAccount->username);
        }
    }
    if (hostLines.isEmpty())
        hostLines << QStringLiteral("- 없음");
    QString text = agenttexts::joinLines(agenttexts::kPermissions);
    // Staging is assumed when no grade callback is set, which matches the fallback in gradeWord.
    text.replace(QLatin1String("{grade}"), agenttexts::gradeWord(localGrade ? localGrade() : ServerGrade::staging));
    text.replace(QLatin1String("{minutes}"), QString::number(workDefaultMinutes ? workDefaultMinutes() : 30));
    // Host names are free text, so they go in last. Put in earlier, a host named "{grade}" would
    // have its name replaced by the step for the grade.
    text.replace(QLatin1String("{hosts}"), hostLines.join(QLatin1Char('\n')));
    return text;
}

} // namespace vt
