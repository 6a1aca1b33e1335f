/*
 * Reads, changes, compares and writes a policy made of rule text, default work minutes and a grade
 * per device. The const methods that change something work on a copy and return it. Grades are a
 * list of id and grade pairs searched from the front, and `setGrade` keeps one entry per id, which
 * the lookups and the comparison count on. Unset rules stand for the default text, and a device
 * without an entry counts as staging.
 */
#include "domain/models/ai_policy.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace vt {
namespace {

AiPolicy::MachineGrades::const_iterator findGrade(const AiPolicy::MachineGrades &grades, const QString &id)
{
    return std::find_if(grades.cbegin(), grades.cend(), [&id](const auto &e) { return e.first == id; });
}

void setGrade(AiPolicy::MachineGrades &grades, const QString &id, ServerGrade grade)
{
    // A known id is overwritten in place and keeps its position; appending without this scan would
    // leave the old grade in front, where `findGrade` would still return it.
    for (auto &e : grades) {
        if (e.first == id) {
            e.second = grade;
            return;
        }
    }
    grades.append({id, grade});
}

} // namespace

const QString &AiPolicy::defaultRules()
{
    static const QString rules = QStringList{
        QStringLiteral("1. 운영 · 스테이징 서버에서는 먼저 작업 신청을 올린다."),
            QStringLiteral("2. 한 번에 한 단계씩, 출력을 보고 다음으로 간다."),
                           QStringLiteral("3. 지우기 · 덮어쓰기 · 재시작 전에는 백업한다."),
                                          QStringLiteral("4. 되돌리는 법을 신청서에 적는다."),
                                                         QStringLiteral("5. 끝나면 결과를 한 줄로 보고한다."),
                                                         }
                                                             .join(QLatin1Char('\n'));
    return rules;
}

ServerGrade AiPolicy::gradeFor(const std::optional<QString> &deviceId) const
{
    if (!deviceId)
        return ServerGrade::staging;
    const auto it = findGrade(m_machineGrades, *deviceId);
    return it == m_machineGrades.cend() ? ServerGrade::staging : it->second;
}

AiPolicy AiPolicy::withMachineGrade(const QString &deviceId, ServerGrade grade) const
{
    AiPolicy p = *this;
    // Whatever is not development is stored as staging, matching the two words that `toJson` can
    // write.
    setGrade(p.m_machineGrades, deviceId,
             grade == ServerGrade::development ? ServerGrade::development : ServerGrade::staging);
    return p;
}

AiPolicy AiPolicy::withRules(const QString &text) const
{
    AiPolicy p = *this;
    QString rules = text.trimmed();
    // Lengths are in UTF-16 units and are measured after trimming, so outer blanks don't use up
    // the limit. The test also guarantees that index `maxRulesLength` exists for the pair check.
    if (rules.size() > maxRulesLength) {
        // Never half of a surrogate pair: the cut goes before a pair it would split.
        const bool splitsPair =
            rules.at(maxRulesLength - 1).isHighSurrogate() && rules.at(maxRulesLength).isLowSurrogate();
        // An emoji whose two halves sit at `maxRulesLength - 1` and `maxRulesLength` is dropped
        // whole, leaving one unit less than the limit.
        rules.truncate(splitsPair ? maxRulesLength - 1 : maxRulesLength);
    }
    // Text equal to the default is stored as unset, so `toJson` leaves it out.
    if (rules.isEmpty() || rules == defaultRules())
        p.m_rules.reset();
    else
        p.m_rules = rules;
    return p;
}

AiPolicy AiPolicy::copyWith(const Changes &changes) const
{
    // Takes the given values as they are: unlike `withRules` it neither trims, shortens nor
    // compares with the default, and given grades replace the whole list instead of being merged.
    AiPolicy p = *this;
    if (changes.customRules)
        p.m_rules = changes.customRules();
    if (changes.machineGrades)
        p.m_machineGrades = *changes.machineGrades;
    if (changes.workDefaultMinutes)
        p.m_workDefaultMinutes = *changes.workDefaultMinutes;
    return p;
}

AiPolicy AiPolicy::fromJson(const Json &value)
{
    // Starts from the defaults and overwrites only what has the expected type, so a missing or
    // mistyped key keeps its default instead of failing the read.
    AiPolicy p;
    if (!value.is_object())
        return p;
    if (auto it = value.find("rules"); it != value.end() && it->is_string()) {
        const QString rules = QString::fromStdString(it->get<std::string>());
        // Blank text counts as unset; other text is kept with its outer spaces.
        if (!rules.trimmed().isEmpty())
            p.m_rules = rules;
    }
    if (auto it = value.find("work_default_minutes"); it != value.end() && it->is_number()) {
        // Clamp before truncating so a huge real cannot overflow the integer.
        const double minutes = std::clamp(it->get<double>(), double(minWorkMinutes), double(maxWorkMinutes));
        // The fraction is cut, not rounded: 45.9, if within the bounds, becomes 45.
        p.m_workDefaultMinutes = static_cast<int>(std::trunc(minutes));
    }
    if (auto it = value.find("mac_grades"); it != value.end() && it->is_object()) {
        for (auto e = it->begin(); e != it->end(); ++e) {
            // Only the exact text "dev" gives development; "DEV", a number or null all read as
            // staging.
            const bool dev = e.value().is_string() && e.value().get<std::string>() == "dev";
            setGrade(p.m_machineGrades, QString::fromStdString(e.key()),
                     dev ? ServerGrade::development : ServerGrade::staging);
        }
    }
    return p;
}

Json AiPolicy::toJson() const
{
    Json j = Json::object();
    if (m_rules)
        j["rules"] = m_rules->toStdString();
    j["work_default_minutes"] = m_workDefaultMinutes;
    Json grades = Json::object();
    for (const auto &[id, grade] : m_machineGrades)
        grades[id.toStdString()] = grade == ServerGrade::development ? "dev" : "staging";
    j["mac_grades"] = std::move(grades);
    return j;
}

// Compares grades without regard to their order: a list with a then b equals one with b then a.
// With equal sizes and each id listed once, looking up one side's entries in the other is enough.
bool operator==(const AiPolicy &a, const AiPolicy &b)
{
    if (a.m_rules != b.m_rules || a.m_workDefaultMinutes != b.m_workDefaultMinutes
        || a.m_machineGrades.size() != b.m_machineGrades.size())
        return false;
    for (const auto &[id, grade] : a.m_machineGrades) {
        const auto it = findGrade(b.m_machineGrades, id);
        if (it == b.m_machineGrades.cend() || it->second != grade)
            return false;
    }
    return true;
}

// Only the number of grades is hashed: equal policies may list them in different orders, and
// hashing the entries in sequence would give those different hashes. Policies that differ only in
// their grades may collide, and `operator==` tells them apart.
size_t qHash(const AiPolicy &policy, size_t seed)
{
    return qHashMulti(seed, policy.rules().value_or(QString()), policy.rules().has_value(), policy.workDefaultMinutes(),
                      policy.machineGrades().size());
}

} // namespace vt
