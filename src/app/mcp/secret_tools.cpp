// The secret tools: which keys of a set are filled, random values for empty ones, and the set
// written onto a server as secrets.yaml. No value ever reaches a result or a work-log entry.
#include "app/hosts/secret_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/remote_files.h"
#include "domain/models/kestrow_ref.h"
#include "domain/models/secret_set.h"
#include "domain/rules/secrets_yaml.h"

#include <QRegularExpression>

#include <algorithm>

namespace vt::mcp {

namespace {

// Holds two ids that setOf has already checked. Nothing else here builds one, so code that has a
// SetPair can use both ids without testing them again.
struct SetPair {
    QString project;
    QString env;
    Json toJson() const { return Json{{"project", toStd(project)}, {"env", toStd(env)}}; }
    // The third field is left empty because these tools find a set by project and environment
    // alone.
    KestrowRef kestrow() const { return KestrowRef{project, env, std::nullopt}; }
};

// Throws BadToolInput naming the part that failed: the whole object, the project or the
// environment. All three tools call it before they look up or change a set.
SetPair setOf(const Json &arguments)
{
    const Json set = arguments.is_object() ? arguments.value("set", Json()) : Json();
    if (!set.is_object())
        throw BadToolInput(QStringLiteral("set { project, env }"));
    // A field that is absent and one that is not a string both come out as nullopt, so {"env": 3}
    // ends in the same error as no env. The dereferences at the end rely on isKestrowId turning
    // nullopt down.
    const auto text = [&](const char *key) -> std::optional<QString> {
        const auto it = set.find(key);
        if (it == set.end() || !it->is_string())
            return std::nullopt;
        return toQString(it->get<std::string>());
    };
    const std::optional<QString> project = text("project");
    if (!isKestrowId(project))
        throw BadToolInput(QStringLiteral("set.project"));
    const std::optional<QString> env = text("env");
    if (!isKestrowId(env))
        throw BadToolInput(QStringLiteral("set.env(환경 번호 ENV-n)"));
    return SetPair{*project, *env};
}

// Copies the keys and leaves the values behind. Sorting makes results, error texts and log entries
// list the keys in the same order however the set stores them.
QStringList sortedKeys(const SecretSet &set)
{
    QStringList keys;
    for (const SecretValue &value : set.values)
        keys << value.key;
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Starts from an explicit array so that an empty list is sent as [] and not as null.
Json toJsonList(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &text : texts)
        out.push_back(toStd(text));
    return out;
}

QCoro::Task<Json> listSecrets(McpTools &tools, Json arguments)
{
    const SetPair pair = setOf(arguments);
    const QStringList expected = list(arguments, "expected");
    // Without a secret book the answer is the same as for a pair that has no set.
    const std::optional<SecretSet> set =
        tools.parts.secrets ? tools.parts.secrets->of(pair.project, pair.env) : std::nullopt;
    Json result = Json::object();
    // A pair without a set is a successful answer with exists false, not an error. Nothing is
    // filled then, so the whole expected list goes back as missing.
    if (!set) {
        result["exists"] = false;
        result["keys"] = Json::array();
        if (!expected.isEmpty())
            result["missing"] = toJsonList(expected);
        result["hint"] = toStd(QStringLiteral(
            "이 짝의 비밀 묶음이 없어요 — 사용자에게 velmar-term 에서 값을 넣어 달라고 하거나 generate_secret 으로 만드세요."));
        co_return toolOk(result);
    }
    const QStringList keys = sortedKeys(*set);
    Json rows = Json::array();
    for (const QString &key : keys)
        rows.push_back(Json{{"key", toStd(key)}, {"filled", set->filled(key)}});
    result["exists"] = true;
    result["name"] = toStd(set->name);
    result["set"] = pair.toJson();
    result["keys"] = std::move(rows);
    // A key that exists without a value counts as missing, and extra means present but not asked
    // for. With expected [a, b] and a set where a is filled, b is empty and c is filled, missing
    // is [b] and extra is [c].
    if (!expected.isEmpty()) {
        QStringList missing;
        for (const QString &key : expected) {
            if (!set->filled(key))
                missing << key;
        }
        QStringList extra;
        for (const QString &key : keys) {
            if (!expected.contains(key))
                extra << key;
        }
        result["missing"] = toJsonList(missing);
        result["extra"] = toJsonList(extra);
    }
    co_return toolOk(result);
}

// Shared by the three points where generateSecret can lose the store: it is not ready, ensure
// throws, or generate throws.
Json secretsUnavailable()
{
    return toolError(QStringLiteral("SECRETS_UNAVAILABLE"),
                                    QStringLiteral("비밀 묶음을 쓸 수 없어요(보관함이 열리지 않음)."),
                                                   QStringLiteral("사용자에게 velmar-term 을 확인해 달라고 하세요."));
}

// Checks every argument before the first call that may change the book, so bad input leaves it as
// it was. The parameters are taken by value because the coroutine can suspend and then needs its
// own copies.
QCoro::Task<Json> generateSecret(McpTools &tools, Json arguments, WorkLogActor actor)
{
    SecretBook *book = tools.parts.secrets;
    if (!book || !book->ready())
        co_return secretsUnavailable();
    const SetPair pair = setOf(arguments);
    std::optional<QString> key;
    // Whatever optStr objects to is dropped here, so a malformed key gets the same message as an
    // absent one, and that message shows the expected form.
    try {
        key = optStr(arguments, "key");
    } catch (const BadToolInput &) {
    }
    if (!key || !isSecretKey(*key))
        throw BadToolInput(QStringLiteral("key 꼴(설정 경로 — velmar-db.connections.main.options.url)"));
    qint64 length = 32;
    try {
        length = optInt(arguments, "length").value_or(32);
    } catch (const BadToolInput &) {
        // Zero lies below the minimum, so a length that optInt rejects gets the range message that
        // follows.
        length = 0;
    }
    // Both ends are allowed: 16 and 128 pass, 15 and 129 throw. The range also means the later
    // cast to int cannot lose anything.
    if (length < 16 || length > 128)
        throw BadToolInput(QStringLiteral("length 는 16 ~ 128"));

    std::optional<SecretSet> set;
    try {
        QCoro::Task<SecretSet> ensuring = book->ensure(pair.project, pair.env);
        set = co_await ensuring;
    } catch (const std::exception &) {
    }
    // The store closed between the readiness check and the save.
    if (!set)
        co_return secretsUnavailable();
    // This test comes before generate so that an existing value is kept. An agent can fill an
    // empty key but has to ask the person to change a filled one.
    if (set->filled(*key)) {
        co_return toolError(QStringLiteral("SECRET_FILLED"),
            QStringLiteral("%1 는 이미 값이 있어요.").arg(*key),
                QStringLiteral("바꾸려면 사용자에게 velmar-term 에서 고쳐 달라고 하세요(AI 는 덮어쓰지 않아요)."));
    }
    // Stays false when generate throws, and then neither the log entry nor the success answer is
    // reached.
    bool saved = false;
    try {
        QCoro::Task<> generating = book->generate(set->id, *key, static_cast<int>(length));
        co_await generating;
        saved = true;
    } catch (const std::exception &) {
    }
    if (!saved)
        co_return secretsUnavailable();
    // Recorded after the save, so an entry means that a value was stored. It names the set and the
    // key only.
    if (tools.parts.logs) {
        tools.parts.logs->record(
            WorkLogType::secretGenerate, actor,
            {.kestrow = pair.kestrow(), .summary = QStringLiteral("%1 · %2").arg(set->name, *key)});
    }
    Json result = Json::object();
    result["set"] = pair.toJson();
    result["key"] = toStd(*key);
    result["filled"] = true;
    co_return toolOk(result);
}

// Does all the checks that need no server first: path, set, filled values, rendering. A session is
// chosen only when there is a complete text to place, so a refusal up to then leaves the server
// untouched.
QCoro::Task<Json> writeSecrets(McpTools &tools, Json arguments, QString aiId, AiState state, WorkLogActor actor)
{
    // Each of the two names starts with a lower-case letter or digit and has at most 63
    // characters, the rest being the same or dashes. One trailing slash is accepted; dots, further
    // levels and upper case are not.
    static const QRegularExpression instancePath(
        QStringLiteral("^/etc/([a-z0-9][a-z0-9-]{0,62})/([a-z0-9][a-z0-9-]{0,62})/?$"));
    const QString hostId = reqStr(arguments, "host_id");
    // A path that is absent or not a string becomes an empty text, which cannot match, so both
    // cases share one error.
    const QRegularExpressionMatch instance =
        instancePath.match(arguments.is_object() && arguments.value("instance_path", Json()).is_string()
                               ? toQString(arguments["instance_path"].get<std::string>())
                               : QString());
    if (!instance.hasMatch())
        throw BadToolInput(QStringLiteral("instance_path(/etc/<앱>/<인스턴스>)"));
    const QString app = instance.captured(1);
    const QString name = instance.captured(2);
    // Built from the captured names, not from the text the agent sent. For /etc/shop/main/ this
    // gives /etc/shop/main/secrets.yaml, and the owner becomes shop-main.
    const QString path = QStringLiteral("/etc/%1/%2/secrets.yaml").arg(app, name);
    const QString owner = app + u'-' + name;

    const SetPair pair = setOf(arguments);
    const std::optional<SecretSet> set =
        tools.parts.secrets ? tools.parts.secrets->of(pair.project, pair.env) : std::nullopt;
    if (!set) {
        co_return toolError(QStringLiteral("SET_NOT_FOUND"),
            QStringLiteral("이 짝의 비밀 묶음이 없어요."),
                           QStringLiteral("list_secrets 로 확인하고 사용자에게 값을 넣어 달라고 하세요."));
    }
    const QStringList keys = sortedKeys(*set);
    // Collects every key without a value, so that one answer names them all and the agent need not
    // retry key by key.
    QStringList unfilled;
    for (const QString &key : keys) {
        if (!set->filled(key))
            unfilled << key;
    }
    // A set without keys is refused as well; it has nothing unfilled and would otherwise go on to
    // be rendered.
    if (keys.isEmpty() || !unfilled.isEmpty()) {
        co_return toolError(QStringLiteral("SECRET_MISSING"), keys.isEmpty()
            ? QStringLiteral("묶음에 키가 없어요.")
            : QStringLiteral("값이 없는 경로: ")
                + unfilled.join(
                    QStringLiteral(", ")),
                    QStringLiteral("사용자에게 velmar-term 에서 값을 넣어 달라고 하거나 generate_secret 으로 만드세요."));
    }
    const SecretsYaml rendered = secretsYaml(set->values);
    // Also stops when there is no text, which the toUtf8 call further down depends on. Without a
    // conflicting path to name, the message gets an empty one.
    if (rendered.conflict || !rendered.text) {
        co_return toolError(QStringLiteral("SECRET_CONFLICT"),
            QStringLiteral("경로가 겹쳐요: %1").arg(rendered.conflict.value_or(QString())),
                           QStringLiteral("사용자에게 velmar-term 의 호스트 › 비밀에서 그 경로를 고쳐 달라고 하세요."));
    }

    QCoro::Task<FileSession> choosing = fileSession(tools, aiId, hostId, arguments, state);
    const FileSession session = co_await choosing;
    // The failure is already a finished tool answer and goes back unchanged. From here on
    // session.handle is used without a null test.
    if (session.failure)
        co_return *session.failure;
    const QByteArray bytes = rendered.text->toUtf8();
    // 0600 is octal: the file's owner may read and write it, group and others get nothing.
    QCoro::Task<std::optional<Json>> placing = place(tools, session.handle, path, bytes, owner, 0600, owner);
    const std::optional<Json> failed = co_await placing;
    if (failed)
        co_return *failed;
    // Reached only after place reported no failure. The size is that of the UTF-8 bytes, so a
    // Korean syllable counts as three.
    if (tools.parts.logs) {
        tools.parts.logs->record(WorkLogType::secretsWrite, actor,
                                 {.command = QStringLiteral("write_secrets_file %1 (%2 · 0600 · %3)").arg(
                                      path, keys.join(QStringLiteral(", ")), owner), .hostId = hostId,
                                      .hostName = session.handle->name(), .sessionId = session.handle->recordId(),
                                      .kestrow = pair.kestrow(),
                                      .summary = QStringLiteral("%1바이트").arg(bytes.size())});
    }
    Json result = Json::object();
    result["path"] = toStd(path);
    result["bytes"] = bytes.size();
    result["keys"] = toJsonList(keys);
    result["owner"] = toStd(owner);
    // Fixed at true because any failure that place reports has already returned.
    result["owner_set"] = true;
    co_return toolOk(result);
}

} // namespace

// The handlers are stored in `tools` and hold a plain pointer back to it, so the object must stay
// at this address for as long as a handler or a coroutine it started can run.
void registerSecretTools(McpTools &tools)
{
    McpTools *self = &tools;
    tools.handlers[QStringLiteral("list_secrets")] = [self](const Json &arguments, const QString &, const AiState &,
                                                            const WorkLogActor &,
                                                            const QString &) { return listSecrets(*self, arguments); };
    tools.handlers[QStringLiteral("generate_secret")] = [self](const Json &arguments, const QString &, const AiState &,
                                                               const WorkLogActor &actor, const QString &) {
        return generateSecret(*self, arguments, actor);
    };
    // Agent id and state are passed on because choosing the file session needs them; the other two
    // tools have no such step.
    tools.handlers[QStringLiteral("write_secrets_file")] = [self](const Json &arguments, const QString &aiId,
                                                                  const AiState &state, const WorkLogActor &actor,
                                                                  const QString &) {
        return writeSecrets(*self, arguments, aiId, state, actor);
    };
}

} // namespace vt::mcp
