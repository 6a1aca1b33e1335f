// Host records read from stored item JSON, and the host and repository rules on typed text. Reading
// a record never throws and what is written reads back the same; an accepted repository keeps its
// promises (strict parts, slug form, its HTTPS address naming the same repository); a tag is never
// empty, long, spaced or broken. Any exception, a broken promise or a crash is a finding.
#include "domain/models/host.h"
#include "domain/models/host_group.h"
#include "domain/models/known_host.h"
#include "domain/rules/git_repo.h"
#include "domain/rules/host_query.h"
#include "domain/rules/host_rules.h"
#include "domain/rules/rule_space.h"

#include <cstdlib>

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

void readRecords(const vt::Json &data)
{
    using namespace vt;
    const Host host = Host::fromJson(QStringLiteral("h"), data);
    check(Host::fromJson(QStringLiteral("h"), host.toJson()) == host);
    const HostGroup group = HostGroup::fromJson(QStringLiteral("g"), data);
    check(HostGroup::fromJson(QStringLiteral("g"), group.toJson()) == group);
    const KnownHost known = KnownHost::fromJson(QStringLiteral("k"), data);
    check(KnownHost::fromJson(QStringLiteral("k"), known.toJson()) == known);
    (void)validateHost(host);
    (void)HostQuery(host.memo).matches(host, host.name);
}

bool isSlugUnit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
           || c == QLatin1Char('-');
}

void parseRepo(const QString &text)
{
    const std::optional<vt::GitRepo> repo = vt::parseGitRepo(text);
    if (!repo)
        return;
    check(!repo->path.isEmpty() && !repo->path.startsWith(QLatin1Char('/')));
    check(repo->port >= 1 && repo->port <= 65535 && repo->https == !repo->user);
    const QString slug = repo->slug();
    check(!slug.isEmpty() && slug.size() <= 60 && !slug.startsWith(QLatin1Char('-')));
    for (const QChar c : slug)
        check(isSlugUnit(c));
    const std::optional<vt::GitRepo> again = vt::parseGitRepo(repo->httpsUrl());
    check(again && again->host == repo->host && again->port == repo->port && again->path == repo->path);
    check(again->slug() == slug);
}

void normalise(const QString &text)
{
    const std::optional<QString> tag = vt::normalizeTag(text);
    if (!tag)
        return;
    check(!tag->isEmpty() && tag->size() <= 30 && !tag->startsWith(QLatin1Char('#')) && !vt::containsRuleSpace(*tag));
    check(!vt::isTrimSpace(tag->front()));
    const vt::HostQuery query(text);
    for (const QString &t : query.tags())
        check(!t.isEmpty());
}

void ruleText(const QString &text)
{
    parseRepo(text);
    normalise(text);
    vt::Host host;
    host.tags = vt::splitOnRuleSpace(text);
    host.memo = text;
    (void)vt::HostQuery(text).matches(host, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // As typed text, and as raw UTF-16 so that lone surrogates come in too.
    ruleText(QString::fromUtf8(bytes));
    ruleText(QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2));
    try {
        readRecords(vt::parseJson(bytes));
    } catch (const vt::JsonReadError &) {
    }
    return 0;
}
