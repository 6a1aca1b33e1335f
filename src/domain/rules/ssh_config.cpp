/*
 * Reads an ssh client configuration and settles, for each plain alias on its "Host" lines, the
 * host name, port, user, identity files and whether a proxy is used. Reader works in two phases:
 * read cuts the text and its includes into segments, runs of settings under the same conditions,
 * and collects the aliases; hosts then applies the matching segments to each alias in reading
 * order. The phases cannot be merged, since a "Host *" block at the end also counts for aliases
 * met earlier. Patterns and names are lowered before they are compared.
 */
#include "domain/rules/ssh_config.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace vt {
namespace {

// What a line's settings depend on, all of which must hold: a "Host" line's patterns, or a block
// that never applies ("Match" with anything but "all").
struct Condition {
    // Makes the block fail for every name, whatever the patterns say.
    bool never = false;
    QStringList patterns;
};
using Conditions = QList<std::shared_ptr<const Condition>>;

struct Setting {
    QString key; // lower case
    QStringList args;
};

// A segment's place in Reader's list is its place in reading order, which decides which value
// wins.
struct Segment {
    Conditions conditions;
    QList<Setting> settings;
};

// The carriage return counts as white space because lines are split at the line feed only, so
// files with CRLF endings leave one at the end of each line.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The keyword and its arguments as ssh splits a line: the keyword ends at white space or "=" (one
// "=" may stand between it and the arguments), arguments are split at white space, double quotes
// keep white space in one, and an unquoted "#" starting an argument ends the line.
std::optional<Setting> splitLine(QStringView line)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && isSpace(line[i]))
        ++i;
    if (i == n || line[i] == u'#')
        return std::nullopt;
    const qsizetype keyStart = i;
    while (i < n && !isSpace(line[i]) && line[i] != u'=')
        ++i;
    Setting setting{line.mid(keyStart, i - keyStart).toString().toLower(), {}};
    while (i < n && isSpace(line[i]))
        ++i;
    // Takes one "=" only: "Port=22" and "Port = 22" both give "22", while "Port==22" gives "=22".
    if (i < n && line[i] == u'=')
        ++i;
    while (true) {
        while (i < n && isSpace(line[i]))
            ++i;
        if (i == n || line[i] == u'#')
            break;
        QString arg;
        // A quoted argument may be empty, so callers can meet an empty text in `args`.
        if (line[i] == u'"') {
            const qsizetype end = line.indexOf(u'"', i + 1);
            if (end < 0)
                return std::nullopt; // an unclosed quote: ssh refuses the line
            arg = line.mid(i + 1, end - i - 1).toString();
            i = end + 1;
        } else {
            const qsizetype start = i;
            // A "#" inside an argument does not end it: "a#b" stays one argument.
            while (i < n && !isSpace(line[i]))
                ++i;
            arg = line.mid(start, i - start).toString();
        }
        setting.args << arg;
    }
    return setting;
}

bool isLiteral(const QString &pattern)
{
    return !pattern.startsWith(u'!') && !pattern.contains(u'*') && !pattern.contains(u'?');
}

// "*" any run, "?" one character; both lower case already.
bool globMatch(QStringView pattern, QStringView name)
{
    // `starP` and `starS` remember the latest "*" and where its run ends; on a mismatch that run
    // grows by one character and matching resumes behind the star. For "*ab" against "aab" the
    // first try fails at the second "a", the run grows to one character, and "ab" then fits. Going
    // back to the latest star is enough, since an earlier one could gain nothing by taking more.
    qsizetype p = 0, s = 0, starP = -1, starS = 0;
    while (s < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[s])) {
            ++p;
            ++s;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starS = s;
        } else if (starP >= 0) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Both in lower case already.
bool patternsMatch(const QStringList &patterns, const QString &name)
{
    bool matched = false;
    for (const QString &p : patterns) {
        // A negated pattern that fits refuses the name wherever it stands, so "* !db" does not
        // match "db". That is why the loop goes on after a match, and why negated patterns alone
        // match nothing.
        if (p.startsWith(u'!')) {
            if (globMatch(QStringView(p).mid(1), name))
                return false;
        } else if (!matched && globMatch(p, name)) {
            matched = true;
        }
    }
    return matched;
}

// With no conditions this is true, so settings above the first "Host" line apply to every name.
bool holds(const Conditions &conditions, const QString &lowerName)
{
    return std::all_of(conditions.cbegin(), conditions.cend(), [&](const std::shared_ptr<const Condition> &c) {
        return !c->never && patternsMatch(c->patterns, lowerName);
    });
}

// Collects segments and aliases over one file and its includes. It keeps a reference to the
// context, which must outlive it; read has to finish before hosts is called.
class Reader
{
public:
    explicit Reader(const SshConfigContext &context)
        : m_context(context)
    {
    }

    // `outer` holds the conditions around the "Include" line that led here, and is empty for the
    // top file. Blocks in an included file add to it and cannot escape it.
    void read(const QString &text, int depth, const Conditions &outer)
    {
        Conditions current = outer;
        // Also guarantees that a last segment exists for the settings stored below.
        startSegment(current);
        for (QStringView line : QStringView(text).split(u'\n')) {
            std::optional<Setting> setting = splitLine(line);
            if (!setting)
                continue;
            if (setting->key == u"host") {
                auto condition = std::make_shared<Condition>();
                for (const QString &p : std::as_const(setting->args))
                    condition->patterns << p.toLower();
                for (const QString &p : std::as_const(setting->args)) {
                    const QString lower = p.toLower();
                    // Patterns with wildcards or "!" name no single host and are not listed.
                    // Spellings that differ only in case count as one alias, and the first one met
                    // is kept.
                    if (!p.isEmpty() && isLiteral(p) && !m_seen.contains(lower) && m_aliases.size() < kSshConfigMaxHosts) {
                        m_seen.insert(lower);
                        m_aliases << p;
                    }
                }
                // Starts again from `outer`, because a "Host" line ends the block before it and
                // does not nest in it.
                current = outer;
                current << condition;
                startSegment(current);
            } else if (setting->key == u"match") {
                current = outer;
                const bool all = setting->args.size() == 1 && setting->args[0].compare(u"all", Qt::CaseInsensitive) == 0;
                // "Match all" adds no condition, so what follows depends on `outer` alone.
                if (!all)
                    current << std::make_shared<Condition>(Condition{true, {}});
                startSegment(current);
            } else if (setting->key == u"include") {
                for (const QString &arg : std::as_const(setting->args))
                    include(arg, depth, current);
                // The included text may have ended inside a block of its own; this returns to the
                // block holding the "Include" line.
                startSegment(current);
            } else {
                m_segments.last().settings << *setting;
            }
        }
    }

    QList<SshConfigHost> hosts() const
    {
        // A segment whose "Host" line names plain aliases only can apply to those alone: it is
        // looked up by alias, and only the others are tried against every alias.
        QHash<QString, QList<qsizetype>> byAlias;
        QList<qsizetype> general;
        for (qsizetype i = 0; i < m_segments.size(); ++i) {
            const Segment &segment = m_segments[i];
            if (segment.settings.isEmpty())
                continue;
            // One condition of plain names is enough to index by, as all conditions must hold;
            // settle still checks the rest. A "Host" line without patterns also qualifies and is
            // filed under no alias, which fits, since it matches nothing.
            const auto literal =
                std::find_if(segment.conditions.cbegin(), segment.conditions.cend(), [](const auto &c) {
                    return !c->never && std::all_of(c->patterns.cbegin(), c->patterns.cend(), isLiteral);
                });
            if (literal == segment.conditions.cend()) {
                general << i;
                continue;
            }
            for (const QString &p : std::as_const((*literal)->patterns))
                if (byAlias[p].isEmpty() || byAlias[p].last() != i)
                    byAlias[p] << i;
        }

        QList<SshConfigHost> out;
        out.reserve(m_aliases.size());
        for (const QString &alias : m_aliases) {
            QList<qsizetype> order = byAlias.value(alias.toLower());
            order += general;
            // Puts the two lists back into reading order, since settle keeps the first value it
            // meets.
            std::sort(order.begin(), order.end());
            out << settle(alias, order);
        }
        return out;
    }

private:
    void startSegment(const Conditions &conditions)
    {
        // A segment without settings has no effect, so its conditions are overwritten and no empty
        // one is left behind.
        if (!m_segments.isEmpty() && m_segments.last().settings.isEmpty())
            m_segments.last().conditions = conditions;
        else
            m_segments << Segment{conditions, {}};
    }

    // Reads the files for one "Include" argument through the context's callback. The depth limit
    // also ends a file that includes itself.
    void include(const QString &arg, int depth, const Conditions &conditions)
    {
        // Globs that match nothing count too: a file of "Include" lines reads the disk a bounded
        // number of times.
        if (depth + 1 > kSshConfigIncludeDepth || !m_context.include || m_included >= kSshConfigIncludedFiles
            || ++m_globs > kSshConfigIncludeGlobs)
            return;
        QString pattern = arg;
        if (pattern.startsWith(u"~/"))
            pattern = m_context.home + pattern.mid(1);
        else if (!pattern.startsWith(u'/'))
            pattern = m_context.home + QStringLiteral("/.ssh/") + pattern;
        for (const SshConfigFile &file : m_context.include(pattern)) {
            // Checked again for each file, because the nested read below can use up the allowance.
            if (m_included >= kSshConfigIncludedFiles)
                return;
            ++m_included;
            read(file.text, depth + 1, conditions);
        }
    }

    // `order` must be ascending. For most keywords the first value met wins and later ones are
    // ignored; identity files add up over all matching segments.
    SshConfigHost settle(const QString &alias, const QList<qsizetype> &order) const
    {
        const QString lowerAlias = alias.toLower();
        std::optional<QString> hostName, user, proxyJump, proxyCommand;
        std::optional<int> port;
        QStringList identities;
        for (const qsizetype i : order) {
            const Segment &segment = m_segments[i];
            if (!holds(segment.conditions, lowerAlias))
                continue;
            for (const Setting &s : segment.settings) {
                if (s.args.isEmpty())
                    continue;
                const QString &first = s.args.first();
                if (s.key == u"hostname" && !hostName) {
                    hostName = first;
                } else if (s.key == u"user" && !user) {
                    user = first;
                } else if (s.key == u"port" && !port) {
                    bool ok = false;
                    const int p = first.toInt(&ok);
                    // A port that is no number or out of range leaves `port` unset, so a later
                    // line can still supply it.
                    if (ok && p >= 1 && p <= 65535)
                        port = p;
                } else if (s.key == u"identityfile") {
                    identities << first;
                } else if (s.key == u"proxyjump" && !proxyJump) {
                    proxyJump = first;
                } else if (s.key == u"proxycommand" && !proxyCommand) {
                    proxyCommand = s.args.join(u' ');
                }
            }
        }
        SshConfigHost host;
        host.alias = alias;
        // "%h" stands for the alias here: with alias "db", "%h.lan" gives "db.lan". This has to
        // come before the token list, where "%h" means the finished host name.
        host.hostName = hostName ? expand(*hostName, {{u'h', alias}}) : alias;
        host.port = port;
        host.user = user;
        // "none" means no proxy, but it still takes the place of the first value, so a later
        // ProxyJump or ProxyCommand of the same kind cannot bring a proxy back.
        const auto isNone = [](const std::optional<QString> &v) { return !v || v->compare(u"none", Qt::CaseInsensitive) == 0; };
        host.viaProxy = !isNone(proxyJump) || !isNone(proxyCommand);
        const QString remoteUser = user.value_or(m_context.localUser);
        const QList<std::pair<QChar, QString>> tokens = {
            {u'd', m_context.home},     {u'u', m_context.localUser}, {u'h', host.hostName},
            {u'n', alias},              {u'r', remoteUser},          {u'p', QString::number(port.value_or(22))},
        };
        for (const QString &file : std::as_const(identities)) {
            // Tokens are replaced before the path is completed, so "%d/key" and "~/key" end up as
            // the same text and are listed once.
            QString path = expand(file, tokens);
            if (path.startsWith(u"~/"))
                path = m_context.home + path.mid(1);
            else if (!path.startsWith(u'/'))
                path = m_context.home + u'/' + path; // ssh reads a relative one from where it runs: home
            if (!host.identityFiles.contains(path))
                host.identityFiles << path;
        }
        return host;
    }

    // "%%" and the given tokens; an unknown token stays as written.
    static QString expand(const QString &text, const QList<std::pair<QChar, QString>> &tokens)
    {
        QString out;
        out.reserve(text.size());
        // A single pass, so replaced text is not expanded again: "%%h" gives "%h". A "%" at the
        // very end is kept.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'%' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const QChar t = text[++i];
            if (t == u'%') {
                out += u'%';
                continue;
            }
            const auto found = std::find_if(tokens.cbegin(), tokens.cend(), [&](const auto &p) { return p.first == t; });
            if (found != tokens.cend())
                out += found->second;
            else
                out += u'%' + QString(t);
        }
        return out;
    }

    const SshConfigContext &m_context;
    QList<Segment> m_segments;
    QStringList m_aliases;
    QSet<QString> m_seen;
    int m_included = 0;
    int m_globs = 0;
};

} // namespace

// Lowers both sides, as patternsMatch expects, so case makes no difference to callers.
bool sshHostPatternsMatch(const QStringList &patterns, const QString &name)
{
    QStringList lower;
    lower.reserve(patterns.size());
    for (const QString &p : patterns)
        lower << p.toLower();
    return patternsMatch(lower, name.toLower());
}

QList<SshConfigHost> parseSshConfig(const QString &text, const SshConfigContext &context)
{
    Reader reader(context);
    reader.read(text, 0, {});
    return reader.hosts();
}

} // namespace vt
