/*
 * Checks the fields of a host and brings typed tags into the form in which they are stored and
 * searched.
 */
#include "domain/rules/host_rules.h"

#include "domain/rules/rule_space.h"

namespace vt {

QList<HostFieldError> validateHost(const Host &host)
{
    QList<HostFieldError> errors;
    if (trimRuleSpace(host.name).isEmpty())
        errors.append(HostFieldError::name);
    if (trimRuleSpace(host.address).isEmpty() || containsRuleSpace(host.address))
        errors.append(HostFieldError::address);
    if (host.port < 1 || host.port > 65535)
        errors.append(HostFieldError::port);
    if (trimRuleSpace(host.username).isEmpty())
        errors.append(HostFieldError::username);
    // The key id counts only for key authentication; other hosts may leave it unset.
    if (host.auth == HostAuth::key && (!host.keyId || host.keyId->isEmpty()))
        errors.append(HostFieldError::key);
    return errors;
}

std::optional<QString> normalizeTag(const QString &text)
{
    constexpr qsizetype maxLength = 30;
    QString tag = trimRuleSpace(text);
    // Trimming after each dropped sign also handles "# # my tag", which ends as "my-tag". White
    // space is replaced after this loop, or the tag would begin with "-".
    while (tag.startsWith(QLatin1Char('#')))
        tag = trimRuleSpaceStart(tag.mid(1));
    tag = replaceRuleSpaceRuns(tag, QStringLiteral("-"));
    if (tag.isEmpty())
        return std::nullopt;
    // Being over the limit guarantees that index 30 exists. If units 29 and 30 form a pair, the
    // tag is cut to 29 units.
    if (tag.size() > maxLength) {
        // A cut between the halves of a surrogate pair would store a broken character.
        const bool splitsPair = tag.at(maxLength - 1).isHighSurrogate() && tag.at(maxLength).isLowSurrogate();
        tag.truncate(splitsPair ? maxLength - 1 : maxLength);
    }
    return tag;
}

} // namespace vt
