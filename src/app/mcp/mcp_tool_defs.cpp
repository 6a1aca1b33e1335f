/*
 * Describes the tools to agents and ties each tool name to the permission action it needs. The
 * table kTools leads: toolDefs walks it in order and, for each name, looks up the description and
 * the input schema, while actionOf searches the same table. The lookups match by exact name and
 * fall back without an error, so a new tool needs its row, its text and its schema branch spelled
 * alike. Small helpers build the JSON Schema pieces, and keyNames supplies the key list to both
 * the text and the schema of send_keys. The results shared with callers are built on first use and
 * then kept.
 */
#include "app/mcp/mcp_tools.h"

#include <utility>

// The published tools: names, permission actions, input schemas and the texts agents read.

namespace vt::mcp {

namespace tooldefs {

// Schema piece {"type": "string"}. It sets no length or pattern, so forms such as an ISO time or
// an absolute path are explained in the tool descriptions.
Json text()
{
    return Json{{"type", "string"}};
}
// States the type and no range. Limits such as 50 seconds of waiting or 120 minutes of work are
// given to agents in the descriptions, so when a limit changes, the text needs the edit and the
// schema does not.
Json integer()
{
    return Json{{"type", "integer"}};
}
Json boolean()
{
    return Json{{"type", "boolean"}};
}
// Limits a string to the listed values, compared exactly and kept in the given order.
// textEnum({"24h", "7d"}) gives {"type": "string", "enum": ["24h", "7d"]}.
Json textEnum(std::initializer_list<const char *> values)
{
    // Starting from an explicit array keeps the value an array even for an empty list; a default
    // Json would be null.
    Json e = Json::array();
    for (const char *v : values)
        e.push_back(v);
    return Json{{"type", "string"}, {"enum", e}};
}
// A list of strings. Filters such as tags may be an empty list, while a work request needs at
// least one host and one step and so passes true.
Json texts(bool atLeastOne = false)
{
    Json s{{"type", "array"}, {"items", text()}};
    // The key is left out otherwise, which in JSON Schema means the same as a minimum of 0.
    if (atLeastOne)
        s["minItems"] = 1;
    return s;
}

// Wraps properties into an object schema; both whole tool inputs and nested objects go through
// here. With {"zone": text()} and {"zone"} it gives type object, the one property, required
// ["zone"] and additionalProperties false. Properties are optional unless named in the second
// argument.
Json schema(Json properties, std::initializer_list<const char *> required = {})
{
    Json s = Json::object();
    s["type"] = "object";
    // Tools without arguments pass nullptr. It becomes {} because JSON Schema wants an object
    // under "properties", and null would make the schema invalid.
    s["properties"] = properties.is_null() ? Json::object() : std::move(properties);
    // With nothing required the key is omitted, which means the same as an empty list and also
    // suits JSON Schema drafts that do not accept an empty one.
    if (required.size() > 0) {
        Json r = Json::array();
        // Nothing here checks these names against the properties. A misspelled one would ask for a
        // property that additionalProperties forbids, so no input could satisfy the schema.
        for (const char *name : required)
            r.push_back(name);
        s["required"] = r;
    }
    // Under this rule a misspelled argument, such as "hostid" for "host_id", fails validation
    // instead of being overlooked. Nested objects made by this function are just as strict.
    s["additionalProperties"] = false;
    return s;
}

// Link to a Kestrow project, nested in request_work and report_result. The round may be left out,
// the project may not.
Json kestrowLink()
{
    return schema(Json{{"project", text()}, {"round", text()}}, {"project"});
}
// Names one set of secrets by project and environment. Both are required, unlike the round in
// kestrowLink, because the pair together identifies the set.
Json secretSet()
{
    return schema(Json{{"project", text()}, {"env", text()}}, {"project", "env"});
}

// One row of the tool table. It stays a plain aggregate holding a literal's pointer and an enum
// value, so that the table can be constexpr. Several tools may share an action: run_command and
// upload_files both count as input, just as send_input does.
struct Tool {
    const char *name;
    AiAction action;
};

// Published order.
constexpr Tool kTools[] = {
    {"get_status", AiAction::status},
    {"list_hosts", AiAction::readHosts},
    {"get_host", AiAction::readHosts},
    {"link_host_kestrow", AiAction::linkHost},
    {"list_sessions", AiAction::listSessions},
    {"open_session", AiAction::openSession},
    {"send_input", AiAction::input},
    {"send_keys", AiAction::input},
    {"read_output", AiAction::readOutput},
    {"wait_output", AiAction::readOutput},
    {"run_command", AiAction::input},
    {"close_session", AiAction::closeSession},
    {"request_work", AiAction::requestWork},
    {"get_work_request", AiAction::checkWork},
    {"request_more_time", AiAction::requestWork},
    {"report_result", AiAction::reportResult},
    {"list_work_logs", AiAction::readLogs},
    {"read_session_output", AiAction::readPastOutput},
    {"list_secrets", AiAction::readSecrets},
    {"generate_secret", AiAction::writeSecrets},
    {"write_secrets_file", AiAction::input},
    {"upload_files", AiAction::input},
    {"create_deploy_key", AiAction::writeSecrets},
    {"install_deploy_key", AiAction::input},
    {"install_deploy_token", AiAction::input},
    {"list_deploy_keys", AiAction::readHosts},
    {"list_dns_records", AiAction::readHosts},
    {"upsert_dns_record", AiAction::requestWork},
    {"delete_dns_record", AiAction::requestWork},
    {"list_tunnels", AiAction::readHosts},
    {"request_tunnel", AiAction::requestWork},
    {"disable_tunnel", AiAction::closeTunnel},
    {"list_cloud_instances", AiAction::readHosts},
    {"get_zone_summary", AiAction::readHosts},
};

// Kept byte for byte: agents are told to follow these texts.
const std::pair<const char *, const char *> kDescriptions[] = {
    {"get_status",
     "velmar-term 연결 상태 — 짝짓기(pairing) · 보관함 열림 · 즉시 멈춤 · 내 세션 수 · 진행 중인 작업 신청 · 이 기기 "
     "등급. 짝을 맺기 전에도 된다. 결과의 guide 에 「무엇을 하려면 어느 도구」 안내가 있다 — 처음 연결하면 읽는다."},
    {"list_hosts",
     "사람이 velmar-term 에 저장한 SSH 서버 목록 — host_id · 이름 · 그룹 · 태그 · 등급(dev · staging · prod) · 주소 · "
     "포트 · AI 용 계정 여부 · 메모 · kestrow(Kestrow 짝 { project, env } · 없으면 null — link_host_kestrow). 비밀번호 "
     "· 키는 없다. query 는 이름 · 주소 · 메모 · 태그 찾기, tags 는 모두 가진 것, group 은 그 그룹과 아래. EC2 에서 "
     "만든 호스트도 여기 있다 — AWS 쪽 정보(리전 · 상태 · 공개 IP)는 list_cloud_instances."},
    {"get_host",
     "호스트 하나 — list_hosts 의 칸 + AI 용 계정 이름(있으면) · 지금 그 호스트를 쓰는 세션(내 것이면 session_id)."},
    {"link_host_kestrow",
     "호스트를 Kestrow 환경과 짝짓기 — project(Kestrow 프로젝트 id) · env(환경 번호 ENV-n). Kestrow 화면의 "
     "「터미널에서 열기」 · 배포 계획이 이 짝으로 서버를 찾는다. project 를 빈 글(\"\")로 주면 짝을 지운다. 접속 "
     "정보(주소 · 계정 · 등급)는 바꾸지 않고, 바꾼 것은 작업 기록에 남는다. 즉시 멈춤 중에는 안 된다."},
    {"list_sessions",
     "내가 연 · 사람이 나에게 보이게 열어 준 터미널 세션 — state(connecting · waiting_for_person · connected · closed) "
     "· waiting_for(사람이 할 일: host_key · password · port_closed …) · input_owner(me · person · other_ai) · 작업 "
     "모드 기한. session_id 를 주면 그 세션만, wait_seconds(≤50)를 함께 주면 그 세션이 connecting · waiting_for_person "
     "에서 바뀔 때까지 기다렸다 돌아온다 — 사람이 확인 · 「내 IP 로 열기」를 하는 동안 이것을 되풀이한다(기다림은 "
     "실패가 아니다)."},
    {"open_session",
     "세션 열기 — host_id(list_hosts · list_cloud_instances 의 것) 또는 local: true(이 기기). 앱에 새 탭이 열리고 사람도 "
     "본다. 운영 등급은 작업 모드가 필요(request_work). 결과 state: connected(바로 사용) · connecting · "
     "waiting_for_person — waiting_for 가 host_key · host_key_changed(지문 확인) · password · passphrase · "
     "moved_password(비밀번호) · port_closed(EC2 SSH 포트가 닫힘 — AI 는 열 수 없고 사람이 카드에서 「내 IP 로 "
     "열기」를 누르면 같은 세션이 다시 접속). 기다림이면 사용자에게 알리고 list_sessions {session_id, wait_seconds} 로 "
     "connected 까지 기다린다. 실패는 isError(CONNECT_FAILED · FINGERPRINT_CHANGED). record_id 는 작업 기록 · 지난 "
     "출력에서 이 세션을 가리키는 아이디."},
    {"send_input", "세션에 글 입력(기본으로 끝에 Enter · enter: false 면 안 붙임). 바로 돌아온다 — 결과는 "
                   "output_cursor 부터 wait_output · read_output 으로. 명령 하나의 종료 코드가 필요하면 run_command 가 "
                   "낫다. 스테이징 · 운영은 작업 모드에서만."},
    {"read_output", "지금 세션의 출력 읽기 — cursor 가 없으면 지금 화면, 있으면 그 뒤로 쌓인 글(제어 문자 지움). 한 "
                    "번에 max_chars(기본 20000 · 최대 40000) · 넘으면 next_cursor 로 이어서. view: scrollback 이면 "
                    "남아 있는 처음부터. 지난(닫힌) 세션은 read_session_output."},
    {"wait_output", "출력 기다리기 — cursor 뒤로 contains(글) · regex · idle_ms(조용해지면) 가운데 하나가 맞을 때까지, "
                    "최대 timeout_seconds(≤50). 시간이 다 돼도 오류가 아니다(matched: false). run_id 를 주면 "
                    "run_command 가 끝나기를 기다린다."},
    {"run_command", "명령 하나를 셸 화면과 따로 돌려 끝까지 받기 — 결과 exit_code · stdout · stderr(정확함). SSH 는 "
                    "같은 접속의 실행 채널, 이 기기는 그 셸의 폴더. 사람 화면에는 「◆ AI 실행」 블록으로 보인다. "
                    "timeout_seconds(≤50)를 넘으면 계속 돌고 running + run_id(이어서 wait_output 의 run_id). "
                    "대화형(sudo 비밀번호 · vim)은 send_input. 스테이징 · 운영은 작업 모드에서만."},
    {"close_session", "내 세션 닫기."},
    {"request_work",
     "작업 신청 — 운영 · 스테이징(이 기기 포함)에서 입력하려면 먼저. 사람이 앱에서 읽고 시간을 정해 확인하면 그 호스트 · "
     "나에게만 그 시간 동안 입력이 열린다. host_ids 에 이 기기는 \"local\". minutes 는 없으면 30 · 최대 120. "
     "확인됐는지는 get_work_request(wait_seconds 로 기다림). local_root(이 기기의 절대 경로 · 폴더)는 upload_files 로 "
     "올릴 폴더 — 사람이 확인 창에서 보고 허락한다(스테이징 · 운영은 이 폴더 아래만 올릴 수 있다). kestrow { project, "
     "round(배포 회차 DEP-n) } 를 주면 작업 기록에 남는다. 결과의 request_id 는 작업 기록이 남는 동안(보관 기간) "
     "유효한 근거 id — Kestrow에 근거로 적는다."},
    {"get_work_request",
     "작업 신청 상태(DNS 바꾸기 신청 dns-… 도) — pending(사람이 아직 안 봄) · rejected(거절 · reject_reason) · "
     "active(작업 모드 · until · remaining_seconds) · ended. wait_seconds(≤50) 를 주면 그 사이 바뀌면 바로 돌아온다. "
     "앱을 다시 켠 뒤의 지난 신청은 작업 기록에서 찾아 from_log: true 로 준다(보관 기간이 지나면 REQUEST_NOT_FOUND)."},
    {"request_more_time", "작업 모드 시간을 늘려 달라기 — 사람이 늘려 주면 until 이 바뀐다(get_work_request 로 확인)."},
    {"report_result",
     "결과 보고 — 한 줄 요약 · 성공 여부. 작업 신청이었으면 request_id — 작업 모드가 끝나고 입력이 닫힌다. kestrow { "
     "project, round } 는 작업 기록에(없으면 신청의 것). commit(7~40자 16진) — 서버에서 받은 · 묶은 커밋(git rev-parse "
     "HEAD · git archive 의 커밋)을 작업 기록에 남긴다(Kestrow 회차 commit 근거)."},
    {"list_work_logs",
     "작업 기록 읽기 — 지나간 일(모든 AI · 사람: 세션 열기 · 닫기 · 명령 · 종료 코드 · 작업 신청 · 결과 보고 · 멈춤 · "
     "가로채기 · 내 IP 로 SSH 열기 · 닫기 · 터널링 · 사람이 Cloudflare 에서 바꾼 DNS · 캐시 · 공격 대응 · IP 규칙). 🔴 "
     "지금 상태(EC2 목록 · 존 지표)를 알려고 쓰지 않는다 — 그것은 list_cloud_instances · get_zone_summary. 새것부터. "
     "명령 속 비밀은 가려져 있다. 다른 기기에서 한 일도. 거르기: host_id · actor(me · person · any_ai · AI 이름) · "
     "request_id · since · until(ISO 시각) · query(낱말 찾기 — 명령 · 요약 · 호스트 이름에 그 낱말이 모두 든 사건 · "
     "글자 일부로는 안 맞음). limit 기본 50 · 최대 200 · 더 있으면 next_cursor. 지난 출력은 session_id 로 "
     "read_session_output."},
    {"read_session_output",
     "지난 세션 출력 읽기(제어 문자 지움) — session_id 는 list_work_logs 의 것. 지금 세션과 같은 등급 규칙: 운영 "
     "호스트는 그 호스트에 내 작업 모드가 열려 있을 때만. cursor(글자 자리)부터 max_chars(기본 20000 · 최대 40000) · "
     "더 있으면 next_cursor. query 를 주면 맞는 줄들(matches: cursor · line)만 — 그 cursor 로 다시 읽는다."},
    {"list_secrets",
     "비밀 묶음 보기 — set { project, env }(Kestrow 짝) 의 키 이름과 채워짐 여부만. 🔴 값은 주지 않는다(운영 비밀 값의 "
     "정본은 사람의 velmar-term 보관함). 키는 설정 경로(velmar-db.connections.main.options.url 꼴). 묶음이 없으면 "
     "exists: false — 값은 사람이 앱에서 넣거나 generate_secret 이 만든다. expected 에 저장소의 `npx velmar config "
     "secrets --json` 경로들을 주면 missing(없거나 빈 것) · extra(묶음에만 있는 것)를 준다 — missing 을 사용자에게 "
     "「보관함에 넣어 달라」고 알린다."},
    {"generate_secret", "비밀 값 만들어 넣기 — set { project, env } 의 key(설정 경로)에 앱이 무작위 값(영문 · 숫자 · "
                        "length 16~128 · 기본 32)을 만들어 넣는다(묶음이 없으면 만든다). 🔴 값은 돌려주지 않는다. 이미 "
                        "값이 있으면 SECRET_FILLED(바꾸기는 사람이 앱에서). 즉시 멈춤 중에는 안 된다."},
    {"write_secrets_file",
     "서버에 비밀 파일 쓰기(framework secrets.yaml) — 내가 연 SSH 세션의 같은 접속으로 SFTP. "
     "instance_path(/etc/<앱>/<인스턴스>) 의 secrets.yaml 에 set { project, env } 의 경로들을 velmar.yaml "
     "꼴(schemaVersion: 1 · options: 아래)로 펼쳐 쓴다 · 0600 · 소유자 <앱>-<인스턴스>(앱이 정함). 스테이징 · 운영은 "
     "작업 모드에서만(run_command 와 같다). 🔴 값은 결과 · 세션 출력 · 작업 기록에 나오지 않는다 — 결과는 경로 · 바이트 "
     "수 · 키 경로만. 끝 마디가 숫자인 경로는 목록(velmar-auth.secrets.0 · .1 → secrets: [..]). 로그인 계정이 root 가 "
     "아니면 홈 임시 파일 → sudo -n install(비밀번호를 물으면 SUDO_REQUIRED). session_id 로 세션을 고를 수 있다(없으면 "
     "AI 입력권 세션). 빈 키가 있으면 SECRET_MISSING(경로) · 경로가 겹치면 SECRET_CONFLICT."},
    {"upload_files",
     "이 기기의 파일을 서버로 올리기 — 내가 연 SSH 세션의 같은 접속으로 SFTP(저장소의 deploy/ · 빌드 산출물). "
     "local_root(이 기기의 폴더) 아래 files[{ local(local_root 기준 · 또는 그 안의 절대 경로), remote(서버 절대 경로), "
     "mode?(\"0644\") }]. 스테이징 · 운영은 작업 모드에서만이고, 그 작업 신청의 local_root 와 같은 폴더여야 "
     "한다(request_work 에 local_root). .ssh · .git · .env* · 폴더 밖을 가리키는 링크는 거절. 한 번에 200개 · 50MB. "
     "서버 폴더가 없으면 만든다. 작업 기록에 파일 목록 · sha256. extract_to(서버 절대 경로) — 올린 것이 .tgz 하나면 그 "
     "폴더에 풀고 묶음 파일은 지운다(git archive 로 묶은 회차)."},
    {"create_deploy_key",
     "git 읽기 전용 배포 키 만들기 — host_id · repository(SSH 꼴: git@host:group/repo.git · ssh://git@host:port/path — "
     "https 저장소는 install_deploy_token) 짝마다 ed25519 한 쌍을 보관함에 만든다(있으면 그것). 🔴 공개 키만 돌려준다 — "
     "사람에게 보여 저장소의 읽기 전용 배포 키로 넣게 한다(gitlab: Settings › Repository › Deploy keys · 「쓰기 허용」 "
     "끔). 다음은 install_deploy_key."},
    {"install_deploy_key",
     "배포 키를 서버에 넣기 — 내가 연 SSH 세션으로 user(서비스 사용자 <앱>-<인스턴스>)의 ~/.ssh/ 에 개인 키(0600) · "
     "ssh config 덩이(Host velmar-<짝>) · known_hosts. 스테이징 · 운영은 작업 모드에서만. 서버가 저장소 서버를 처음 "
     "보면 state: waiting_for_person · request_id(hk-…) — 사람이 AI 패널 카드에서 지문을 믿으면 (get_work_request 로 "
     "기다림) 같은 인자로 다시 부른다. 결과의 clone_url(git@velmar-<짝>:…)로 받으면 이 키만 쓴다."},
    {"install_deploy_token",
     "https 저장소의 읽기 전용 배포 토큰을 서버에 넣기(배포 키의 https 짝) — 토큰은 사람이 velmar-term 의 호스트 › 키 "
     "› 「배포 토큰」에 넣어 둔다(AI 는 못 봄). user(서비스 사용자)의 ~/.git-credentials-velmar-<짝>(0600)에 쓰고 그 "
     "사용자 git 설정에 그 저장소 주소에만 helper · useHttpPath. 스테이징 · 운영은 작업 모드에서만. 🔴 토큰은 결과 · "
     "출력 · 작업 기록에 나오지 않는다. 결과의 clone_url(https)로 받는다."},
    {"list_deploy_keys",
     "이 호스트의 배포 키 — repository · 공개 키 · 만든 때 · 서버에 넣은 때 · 그 사용자(개인 키 없음)."},
    {"list_dns_records", "Cloudflare DNS 레코드 목록(읽기) — 사람이 연결한 Cloudflare 계정의 그 zone(도메인 이름). "
                         "record_id · type · name · content · proxied · ttl · locked(이 기기 터널이 만든 것 — AI 는 못 "
                         "바꿈). 바꾸려면 upsert_dns_record · delete_dns_record(사람 허락)."},
    {"upsert_dns_record",
     "DNS 레코드 만들기 · 고치기 신청 — 같은 name · type 이 있으면 고치기, 없으면 만들기. name 은 전체 이름 · "
     "앞부분(www) · \"@\"(루트). type: A · AAAA · CNAME · TXT. proxied(A · AAAA · CNAME 만) · ttl(1 = 자동). 🔴 바로 "
     "바뀌지 않는다 — 사람이 AI 패널 카드에서 앞 값 → 새 값을 보고 확인해야 한 번 실행. 결과 request_id(dns-…)로 "
     "get_work_request(wait_seconds) — pending · rejected · ended(result: done · failed). reason 은 카드에 보일 한 줄. "
     "같은 값이면 changed: false."},
    {"delete_dns_record", "DNS 레코드 지우기 신청 — record_id(list_dns_records 의 것). 사람이 카드에서 확인해야 실행 · "
                          "결과는 get_work_request(dns-…). 이 기기 터널이 만든 레코드는 못 지운다."},
    {"list_tunnels", "이 기기의 터널링(공개 주소 → 이 기기 포트) 목록 — tunnel_id · name · url · port · enabled · "
                     "status(off · working · on · port_silent · tunnel_down · failed) · problem · opened_by_ai(내가 "
                     "신청해 켠 것). 켜기는 request_tunnel(사람 허락) · 끄기는 disable_tunnel."},
    {"request_tunnel", "터널 켜기 신청 — zone(도메인) · name(한 단계 이름 · 도메인 루트는 사람만) · port(이 기기 포트). "
                       "없으면 만들고 있으면 그것을 켠다. 🔴 바로 열리지 않는다 — 사람이 AI 패널 카드에서 공개 주소 → "
                       "포트를 보고 확인해야 한 번 실행. 결과 request_id(tun-…)로 get_work_request(wait_seconds) — "
                       "pending · rejected · ended(result: done · failed · error). 이미 켜져 있으면 changed: false · "
                       "같은 이름이 다른 포트면 TUNNEL_EXISTS(고치기는 사람만). reason 은 카드에 보일 한 줄."},
    {"disable_tunnel",
     "터널 끄기 — tunnel_id(list_tunnels 의 것). 내가 신청해 켠 터널은 바로 꺼진다(state: off). 사람이 켠 터널은 "
     "카드로 사람이 확인해야 한다(request_id tun-… · get_work_request). 지우기 · 포트 고치기 도구는 없다(사람만)."},
    {"list_cloud_instances",
     "AWS EC2 서버 목록(읽기만) — 사람이 velmar-term 에 연결한 AWS 계정마다 고른 리전의 인스턴스를 앱이 AWS API 로 "
     "읽어 준다. 🔴 EC2 를 알려면 이것을 쓴다 — 셸에서 aws cli 를 찾지 않는다(키는 앱 보관함에만 있고 셸에 없다). "
     "거르기: account(계정 이름 · 12자리 아이디) · region(예: ap-northeast-2) · query(이름 · 인스턴스 아이디 · IP). "
     "결과 instances[]: account · region · instance_id · name · state(running · stopped …) · public_ip · ssh_port · "
     "grade · host_id(있으면 open_session 으로 접속 · null 이면 아직 접속 정보가 없어 사람이 「클라우드 › EC2」에서 "
     "정한다) · ssh_open_until(이 기기가 SSH 포트를 내 IP 로 열어 둔 기한). 읽지 못한 계정 · 리전은 errors[] · 계정이 "
     "없으면 빈 목록 + hint. 키 · 보안 그룹은 주지 않고, 바꾸는 도구(시작 · 중지 · 보안 그룹)는 없다."},
    {"get_zone_summary",
     "Cloudflare 존 요약(읽기만) — 사람이 velmar-term 에 연결한 Cloudflare 계정의 쓸 수 있는 존마다 앱이 Cloudflare "
     "API 로 읽은 지표. 🔴 Cloudflare 트래픽 · 공격 여부를 알려면 이것을 쓴다 — 작업 기록 · 셸에서 찾지 않는다(토큰은 "
     "앱 보관함에만). period: 24h(시간별) · 7d(날별). zone(존 이름)으로 거른다. 결과 zones[]: account · zone · "
     "requests · cached_ratio(0~1) · bytes · threats(막은 위협) · status_5xx_ratio(0~1) · under_attack(공격 대응 모드 "
     "켜짐) · 못 읽으면 그 존에 error. 계정이 없으면 빈 목록 + hint. DNS · 규칙은 주지 않고, 바꾸는 도구(DNS · 캐시 · "
     "보안)는 없다."},
};

// Returns the argument schema for one tool by comparing its name with each branch in turn. A
// property appears under "required" only when the branch lists it in the second argument of
// schema(). Argument names are what agents send, so renaming one here also means updating the
// descriptions and the code that reads the arguments.
Json inputSchema(const std::string &name)
{
    const Json session{{"session_id", text()}};
    // No properties together with additionalProperties false leaves {} as the one valid input.
    if (name == "get_status" || name == "list_tunnels")
        return schema(nullptr);
    // The filters are all optional, so {} asks for the whole list. The grade values are the short
    // forms used in the tool descriptions, not the Korean words shown on the permissions page.
    if (name == "list_hosts")
        return schema(Json{
            {"query", text()}, {"tags", texts()}, {"grade", textEnum({"dev", "staging", "prod"})}, {"group", text()}});
    if (name == "get_host" || name == "list_deploy_keys")
        return schema(Json{{"host_id", text()}}, {"host_id"});
    // The env is not required because an empty project removes the link, and then there is no
    // environment to name.
    if (name == "link_host_kestrow")
        return schema(Json{{"host_id", text()}, {"project", text()}, {"env", text()}}, {"host_id", "project"});
    // Waiting makes sense for a single session, so wait_seconds goes together with session_id.
    // schema() cannot express that dependency; the description states it.
    if (name == "list_sessions")
        return schema(Json{{"session_id", text()}, {"wait_seconds", integer()}});
    // The caller gives either host_id or local: true. schema() has no way to say "one of these
    // two", so neither is marked required and {} also fits the schema.
    if (name == "open_session")
        return schema(Json{{"host_id", text()}, {"local", boolean()}, {"request_id", text()}});
    // The enter flag may be left out; the description says Enter is then added after the text.
    if (name == "send_input")
        return schema(Json{{"session_id", text()}, {"text", text()}, {"enter", boolean()}}, {"session_id", "text"});
    if (name == "send_keys") {
        // The allowed values come from keyNames(), the same list the description prints, so the
        // text and the schema cannot drift apart.
        Json keys{{"type", "string"}, {"enum", toJson(keyNames())}};
        // The keys form an array, so one call can carry a sequence, for example ["esc", "up",
        // "enter"].
        return schema(Json{{"session_id", text()}, {"keys", Json{{"type", "array"}, {"items", keys}}}},
                      {"session_id", "keys"});
    }
    // Leaving out cursor has a meaning of its own, the current screen according to the
    // description, so it must stay optional.
    if (name == "read_output")
        return schema(Json{{"session_id", text()},
                           {"cursor", integer()},
                           {"max_chars", integer()},
                           {"view", textEnum({"screen", "scrollback"})}},
                      {"session_id"});
    // The fields contains, regex, idle_ms and run_id are alternative things to wait for. None is
    // required, as the schema cannot say that one of them should be chosen.
    if (name == "wait_output")
        return schema(Json{{"session_id", text()},
                           {"cursor", integer()},
                           {"contains", text()},
                           {"regex", text()},
                           {"idle_ms", integer()},
                           {"timeout_seconds", integer()},
                           {"run_id", text()}},
                      {"session_id"});
    // timeout_seconds bounds the wait, not the command: by the description a longer command keeps
    // running and is followed through wait_output with its run_id.
    if (name == "run_command")
        return schema(Json{{"session_id", text()}, {"command", text()}, {"timeout_seconds", integer()}},
                      {"session_id", "command"});
    if (name == "close_session")
        return schema(session, {"session_id"});
    // Purpose, steps and rollback are required because a person reads them before agreeing.
    // minutes, kestrow and local_root may be missing; local_root matters when upload_files is to
    // follow.
    if (name == "request_work")
        return schema(Json{{"host_ids", texts(true)},
                           {"purpose", text()},
                           {"steps", texts(true)},
                           {"rollback", text()},
                           {"minutes", integer()},
                           {"kestrow", kestrowLink()},
                           {"local_root", text()}},
                      {"host_ids", "purpose", "steps", "rollback"});
    if (name == "get_work_request")
        return schema(Json{{"request_id", text()}, {"wait_seconds", integer()}}, {"request_id"});
    // The reason is required here, since it is the case for the extra time; in the DNS and tunnel
    // tools below it is optional.
    if (name == "request_more_time")
        return schema(Json{{"request_id", text()}, {"minutes", integer()}, {"reason", text()}},
                      {"request_id", "minutes", "reason"});
    // request_id is optional because a result can also be reported for work that needed no
    // request, for instance on a development host.
    if (name == "report_result")
        return schema(Json{{"request_id", text()},
                           {"summary", text()},
                           {"success", boolean()},
                           {"kestrow", kestrowLink()},
                           {"commit", text()}},
                      {"summary", "success"});
    // The cursor is a string here, while read_output and read_session_output take an integer one.
    // Cursors are therefore not interchangeable between these tools.
    if (name == "list_work_logs")
        return schema(Json{{"host_id", text()},
                           {"actor", text()},
                           {"request_id", text()},
                           {"since", text()},
                           {"until", text()},
                           {"query", text()},
                           {"limit", integer()},
                           {"cursor", text()}});
    // Same integer paging as read_output, but session_id refers to an entry from list_work_logs.
    // The query argument turns the answer into matching lines with their cursors.
    if (name == "read_session_output")
        return schema(Json{{"session_id", text()}, {"cursor", integer()}, {"max_chars", integer()}, {"query", text()}},
                      {"session_id"});
    // expected holds the key paths the repository needs. Without it there is nothing to compare
    // the set with, so it only adds to the answer and stays optional.
    if (name == "list_secrets")
        return schema(Json{{"set", secretSet()}, {"expected", texts()}}, {"set"});
    // The length may be omitted. Its range of 16 to 128 and the default of 32 are given in the
    // description, not in the schema.
    if (name == "generate_secret")
        return schema(Json{{"set", secretSet()}, {"key", text()}, {"length", integer()}}, {"set", "key"});
    // session_id is needed just to choose among several sessions on the host, so it is not
    // required.
    if (name == "write_secrets_file")
        return schema(
            Json{{"host_id", text()}, {"set", secretSet()}, {"instance_path", text()}, {"session_id", text()}},
            {"host_id", "set", "instance_path"});
    if (name == "upload_files") {
        // The mode is text because it is octal with a leading zero: "0644" survives as a string,
        // whereas JSON numbers do not allow leading zeros.
        Json file = schema(Json{{"local", text()}, {"remote", text()}, {"mode", text()}}, {"local", "remote"});
        // Written out by hand since texts() makes lists of strings and these items are objects. At
        // least one file is needed; the upper limits on count and size are in the description.
        Json files{{"type", "array"}, {"minItems", 1}, {"items", file}};
        return schema(Json{{"host_id", text()},
                           {"session_id", text()},
                           {"local_root", text()},
                           {"files", files},
                           {"extract_to", text()}},
                      {"host_id", "local_root", "files"});
    }
    if (name == "create_deploy_key")
        return schema(Json{{"host_id", text()}, {"repository", text()}}, {"host_id", "repository"});
    // Both tools take the same arguments but expect different repository forms, SSH for the key
    // and https for the token. The schema treats either as plain text, so the descriptions have to
    // draw the line.
    if (name == "install_deploy_key" || name == "install_deploy_token")
        return schema(Json{{"host_id", text()}, {"repository", text()}, {"user", text()}, {"session_id", text()}},
                      {"host_id", "repository", "user"});
    if (name == "list_dns_records")
        return schema(Json{{"zone", text()}}, {"zone"});
    // Name and type together decide whether an existing record is changed or a new one made, which
    // is why both are required. proxied and ttl are optional, and the type is confined to the four
    // kinds listed.
    if (name == "upsert_dns_record")
        return schema(Json{{"zone", text()},
                           {"name", text()},
                           {"type", textEnum({"A", "AAAA", "CNAME", "TXT"})},
                           {"content", text()},
                           {"proxied", boolean()},
                           {"ttl", integer()},
                           {"reason", text()}},
                      {"zone", "name", "type", "content"});
    // Deletes by record_id rather than by name, because several DNS records can share one name.
    if (name == "delete_dns_record")
        return schema(Json{{"zone", text()}, {"record_id", text()}, {"reason", text()}}, {"zone", "record_id"});
    if (name == "request_tunnel")
        return schema(Json{{"zone", text()}, {"name", text()}, {"port", integer()}, {"reason", text()}},
                      {"zone", "name", "port"});
    // The reason is optional: it serves the card shown to a person, and a tunnel the agent itself
    // asked for is switched off without one.
    if (name == "disable_tunnel")
        return schema(Json{{"tunnel_id", text()}, {"reason", text()}}, {"tunnel_id"});
    if (name == "list_cloud_instances")
        return schema(Json{{"account", text()}, {"region", text()}, {"query", text()}});
    // The period is required, so the caller chooses between hourly and daily figures. Without zone
    // the answer covers the readable zones of the connected accounts.
    if (name == "get_zone_summary")
        return schema(Json{{"zone", text()}, {"period", textEnum({"24h", "7d"})}}, {"period"});
    // A tool with no branch above ends up here and is published as taking no arguments, the same
    // schema get_status gets. Nothing signals the omission, so check for it when adding a tool.
    return schema(nullptr);
}

// Finds the text for one tool. The one for send_keys is composed here and has no row in
// kDescriptions; the others are looked up there.
std::string description(const std::string &name)
{
    // Built at run time so that a key added to keyNames() shows up in the text without a second
    // edit. The names are joined with the same separator the other descriptions use.
    if (name == "send_keys")
        return toStd(QStringLiteral("특수 키(vim · top 같은 화면 프로그램용): ")
                                    + keyNames().join(QStringLiteral(" · ")));
    for (const auto &[tool, text] : kDescriptions) {
        // Comparing std::string with a char pointer compares the characters, not the addresses, so
        // equal names match wherever their literals are stored.
        if (name == tool)
            return text;
    }
    // A tool missing from kDescriptions gets an empty description, and toolDefs still publishes
    // it.
    return {};
}

} // namespace tooldefs

// The key names send_keys accepts, in the order in which its schema and description show them.
// Both read this list, so adding a name here offers it to agents at once; the code that sends keys
// must know it too.
const QStringList &keyNames()
{
    // The lambda runs once, on the first call, and later calls return the same list. Local static
    // initialisation is thread-safe in C++, so simultaneous first calls are fine.
    static const QStringList names = [] {
        QStringList out;
        for (const char *name : {"enter",  "tab",    "esc",    "backspace", "up",        "down",   "right",
                                 "left",   "home",   "end",    "page_up",   "page_down", "delete", "ctrl_c",
                                 "ctrl_d", "ctrl_z", "ctrl_l", "ctrl_a",    "ctrl_e",    "ctrl_u", "ctrl_r"})
            out << QString::fromLatin1(name);
        return out;
    }();
    return names;
}

// Tells which permission a tool call needs. "run_command" gives AiAction::input, while
// "upsert_dns_record" gives requestWork because it only files a request that a person confirms.
std::optional<AiAction> actionOf(const QString &tool)
{
    for (const tooldefs::Tool &t : tooldefs::kTools) {
        // The match is exact and case-sensitive, so "Run_Command" is not found.
        if (tool == QLatin1String(t.name))
            return t.action;
    }
    // An empty optional means the tool does not exist here, which differs from a tool that is not
    // permitted. Callers must test for it before reading the action.
    return std::nullopt;
}

// Returns the published tools as a JSON array of objects with name, description and inputSchema,
// in the order of kTools.
const Json &toolDefs()
{
    // The list is assembled on the first call and kept, since everything it draws on is constant
    // for the run. Callers share this one array through the reference.
    static const Json defs = [] {
        Json list = Json::array();
        for (const tooldefs::Tool &t : tooldefs::kTools) {
            Json def = Json::object();
            def["name"] = t.name;
            def["description"] = tooldefs::description(t.name);
            def["inputSchema"] = tooldefs::inputSchema(t.name);
            // Moving spares a deep copy of the nested schema; def is not used again before the
            // loop makes a new one.
            list.push_back(std::move(def));
        }
        return list;
    }();
    return defs;
}

} // namespace vt::mcp
