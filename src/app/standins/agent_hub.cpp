/*
 * Answers what agents ask of the app's MCP tools: the list of tools, two readable texts and the
 * reply to a call. The rules text is put together on each read from the callback given at
 * construction, while the guide is fixed text. A call reaches no host, session or work board.
 */
#include "app/standins/agent_hub.h"

#include "app/mcp/mcp_protocol.h"

namespace vt {

Json McpTools::toolDefs() const
{
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    // With the empty properties above, this tells a client that get_status takes no arguments.
    schema["additionalProperties"] = false;
    Json status = Json::object();
    status["name"] = "get_status";
    status["description"] =
        "velmar-term 연결 상태 — 짝짓기(pairing) · 보관함 열림 · 즉시 멈춤 · 내 세션 수 · 진행 중인 작업 "
        "신청 · 이 맥 등급. 짝을 맺기 전에도 된다. 결과의 guide 에 「무엇을 하려면 어느 도구」 안내가 "
        "있다 — 처음 연결하면 읽는다.";
    status["inputSchema"] = schema;
    return Json::array({status});
}

QString McpTools::resourceText(const QString &uri) const
{
    if (uri == QLatin1String("velmar-term://rules")) {
        return QStringLiteral("# velmar-term 운영 수칙\n\n사람이 정한 수칙이에요. 안내이고, 실제로 막는 것은 "
                              "권한(velmar-term://permissions)이에요.\n\n")
                              + (rules ? rules() : QString()) + QLatin1Char('\n');
    }
    if (uri == QLatin1String("velmar-term://guide"))
        return guide();
    // An unknown address yields a null string rather than an error.
    return {};
}

QString McpTools::guide() const
{
    return QStringLiteral("# velmar-term 도구 안내\n\n"
                          "velmar-term 은 사람이 쓰는 맥 앱이에요. 저장된 SSH 서버 · 이 맥의 터미널 · 연결된 AWS 계정(EC2) · "
                          "Cloudflare 계정(존)을\n"
                          "AI 가 이 MCP 도구로 다뤄요. 사람은 앱 화면에서 같은 세션을 보고, 확인 · 거절 · 가로채기를 해요.\n");
}

QCoro::Task<Json> McpTools::call(QString, QString tool, Json, AiState, QString)
{
    // The name is not compared with anything, so get_status too would be refused here if the hub
    // passed it on.
    co_return toolError(QStringLiteral("INVALID_INPUT"), QStringLiteral("모르는 도구 ") + tool, QString());
}

} // namespace vt
