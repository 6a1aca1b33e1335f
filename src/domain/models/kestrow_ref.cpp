/*
 * Reads, writes and prints a link of one required id and two optional ones, holding each part read
 * from JSON to the same id pattern.
 */
#include "domain/models/kestrow_ref.h"

#include <QRegularExpression>

namespace vt {

bool isKestrowId(const std::optional<QString> &text)
{
    // \A and \z: PCRE's "$" would also accept a final line feed.
    static const QRegularExpression pattern(QStringLiteral(R"(\A[A-Za-z0-9][A-Za-z0-9._-]{0,63}\z)"));
    return text && pattern.match(*text).hasMatch();
}

std::optional<KestrowRef> KestrowRef::fromJson(const Json &value)
{
    const std::optional<QString> project = json::textOrNone(value, "project");
    if (!isKestrowId(project))
        return std::nullopt;
    KestrowRef ref{*project, json::textOrNone(value, "env"), json::textOrNone(value, "round")};
    // A bad optional part costs only itself: project "shop" with env "-x" gives a link to "shop"
    // alone, because an id must start with a letter or digit.
    if (!isKestrowId(ref.env))
        ref.env.reset();
    if (!isKestrowId(ref.round))
        ref.round.reset();
    return ref;
}

Json KestrowRef::toJson() const
{
    Json obj = Json::object();
    obj["project"] = project.toStdString();
    json::putOptional(obj, "env", env);
    json::putOptional(obj, "round", round);
    return obj;
}

QString KestrowRef::toString() const
{
    QString out = project;
    // With env unset and round "7", project "shop" prints as "shop · 7".
    for (const std::optional<QString> &part : {env, round})
        if (part) {
            out += QStringLiteral(" \u00b7 ");
            out += *part;
        }
    return out;
}

} // namespace vt
