/*
 * Accepts a repository address in one of three strict forms and derives other names from it. Each
 * pattern splits the text into captures, which the parser puts into a repository with the form's
 * default port; one shared check then applies the port, cleans the path and can still refuse. The
 * derived names rely on those checked parts and do no escaping of their own.
 */
#include "domain/rules/git_repo.h"

#include "domain/rules/rule_space.h"

#include <QRegularExpression>

#include <algorithm>

namespace vt {
namespace {

// The forms as case-sensitive whole-text patterns. \A and \z stand for "^" and "$", since PCRE's
// "$" would also accept a final line feed; \d without Unicode properties is ASCII digits only.
const QRegularExpression &httpsForm()
{
    // Captures host, port and path in this order; the parser picks them by number, so a new group
    // must not shift them. An "@" fits no part, so an address with a user name is refused.
    static const QRegularExpression re(
        QStringLiteral(R"(\Ahttps://([a-z0-9.-]+\.[a-z]{2,})(?::(\d{1,5}))?/([A-Za-z0-9._/-]+)\z)"));
    return re;
}

const QRegularExpression &scpForm()
{
    static const QRegularExpression re(
        QStringLiteral(R"(\A([a-z_][a-z0-9_.-]{0,31})@([a-z0-9.-]+\.[a-z]{2,}):([A-Za-z0-9._/-]+)\z)"));
    return re;
}

const QRegularExpression &sshUrlForm()
{
    // Captures user, host, port and path, so the path is group 4 here but group 3 in the other two
    // forms.
    static const QRegularExpression re(QStringLiteral(
        R"(\Assh://([a-z_][a-z0-9_.-]{0,31})@([a-z0-9.-]+\.[a-z]{2,})(?::(\d{1,5}))?/([A-Za-z0-9._/-]+)\z)"));
    return re;
}

QString withoutLeadingSlashes(const QString &path)
{
    qsizetype i = 0;
    while (i < path.size() && path.at(i) == QLatin1Char('/'))
        ++i;
    return path.mid(i);
}

// The checks every form shares. A host starting with "-" is refused too: the host goes alone into
// commands on the server (ssh-keyscan), where it would be read as an option.
std::optional<GitRepo> checkedRepo(GitRepo repo, const QString &portText)
{
    // An empty text means that no port was written, and the form's default set by the caller
    // stays.
    if (!portText.isEmpty())
        repo.port = portText.toInt(); // at most five ASCII digits
    repo.path = withoutLeadingSlashes(repo.path);
    if (repo.path.isEmpty() || repo.port < 1 || repo.port > 65535 || repo.host.startsWith(QLatin1Char('-')))
        return std::nullopt;
    // Whole segments are compared: "a/../b" is refused, "a..b/c" passes.
    for (QStringView segment : QStringView(repo.path).split(QLatin1Char('/')))
        if (segment == QLatin1String(".."))
            return std::nullopt;
    return repo;
}

} // namespace

std::optional<GitRepo> parseGitRepo(const QString &text)
{
    const QString trimmed = trimRuleSpace(text);
    // A match settles the form: when the shared check then refuses the parts, the result is none
    // and the other forms are not tried.
    if (const QRegularExpressionMatch m = httpsForm().match(trimmed); m.hasMatch())
        return checkedRepo({std::nullopt, m.captured(1), 443, m.captured(3), true}, m.captured(2));
    if (const QRegularExpressionMatch m = scpForm().match(trimmed); m.hasMatch())
        return checkedRepo({m.captured(1), m.captured(2), 22, m.captured(3), false}, {});
    if (const QRegularExpressionMatch m = sshUrlForm().match(trimmed); m.hasMatch())
        return checkedRepo({m.captured(1), m.captured(2), 22, m.captured(4), false}, m.captured(3));
    return std::nullopt;
}

QString GitRepo::slug() const
{
    constexpr qsizetype maxLength = 60;
    const QString bare = path.endsWith(QLatin1String(".git")) ? path.chopped(4) : path;
    const QString joined = (host + QLatin1Char('-') + bare).toLower();
    QString out;
    out.reserve(joined.size());
    bool inRun = false;
    // Host "git.example" with path "group/App.git" is joined to "git.example-group/app" and
    // becomes "git-example-group-app". The flag makes a run of other characters yield a single
    // "-".
    for (const QChar c : joined) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += QLatin1Char('-');
            inRun = true;
        }
    }
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && out.at(begin) == QLatin1Char('-'))
        ++begin;
    while (end > begin && out.at(end - 1) == QLatin1Char('-'))
        --end;
    return out.mid(begin, std::min(end - begin, maxLength));
}

QString GitRepo::httpsUrl() const
{
    // Empty for port 443 and ":8443" for port 8443.
    const QString port443 = port == 443 ? QString() : QLatin1Char(':') + QString::number(port);
    return QStringLiteral("https://") + host + port443 + QLatin1Char('/') + path;
}

std::optional<QString> GitRepo::aliasUrl() const
{
    if (!user)
        return std::nullopt;
    // The port has no place in this form of address and is left out.
    return *user + QStringLiteral("@velmar-") + slug() + QLatin1Char(':') + path;
}

} // namespace vt
