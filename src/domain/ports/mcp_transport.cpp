/*
 * Decides from an executable's path alone whether it is a script interpreter, by matching its file
 * name against a fixed list.
 */
#include "domain/ports/mcp_transport.h"

#include <QRegularExpression>

namespace vt {

bool ExecInfo::interpreter() const
{
    return isInterpreterPath(path);
}

bool isInterpreterPath(const std::optional<QString> &path)
{
    if (!path)
        return false;
    const QString name = path->section(QLatin1Char('/'), -1);
    // Anchored at both ends, so `node-gyp` does not match; only the last group takes a version
    // suffix, as in `python3.11`.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:node|nodejs|bun|deno|java|luajit|osascript|pwsh|powershell|swift|dotnet|r|rscript|julia|"
                       "elixir|erl|guile|racket|sbcl|ghci|runghc|groovy|kotlin|scala|"
                       "(?:python|pypy|ruby|perl|php|lua|tclsh|wish)[0-9.]*)$"),
                       QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

} // namespace vt
