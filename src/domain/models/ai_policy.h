#pragma once

#include "domain/models/json.h"
#include "domain/models/server_grade.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vt {

// The person's rules for AI agents: the operating rules shown to agents, the length a work request
// gets when the agent names none, and the grade of each of the person's machines (development or
// staging; a machine is never production). An immutable value kept in the synchronised settings.
class AiPolicy
{
public:
    static constexpr int defaultWorkMinutes = 30;
    static constexpr int minWorkMinutes = 1;
    static constexpr int maxWorkMinutes = 120;
    static constexpr qsizetype maxRulesLength = 8000;
    // Used wherever no rules of the person's own are set.
    static const QString &defaultRules();

    // Device id -> grade, in the order the entries were first set (kept on write).
    using MachineGrades = QList<std::pair<QString, ServerGrade>>;

    struct Changes {
        // Gives the new rules (none = the default rules); absent keeps the current ones.
        std::function<std::optional<QString>()> customRules;
        std::optional<MachineGrades> machineGrades;
        std::optional<int> workDefaultMinutes;
    };

    AiPolicy() = default;

    const std::optional<QString> &rules() const { return m_rules; }
    int workDefaultMinutes() const { return m_workDefaultMinutes; }
    const MachineGrades &machineGrades() const { return m_machineGrades; }
    // The rules text agents see: the person's own, else the default rules.
    QString effectiveRules() const { return m_rules.value_or(defaultRules()); }

    // Staging when the id is none or has no entry.
    ServerGrade gradeFor(const std::optional<QString> &deviceId) const;
    // Development for development, staging for any other grade.
    AiPolicy withMachineGrade(const QString &deviceId, ServerGrade grade) const;
    // Trimmed and cut to 8000 UTF-16 units; empty or equal to the default rules stores none.
    AiPolicy withRules(const QString &text) const;
    AiPolicy copyWith(const Changes &changes) const;

    // Never fails: any value that is not an object gives the defaults, each key falls back alone.
    static AiPolicy fromJson(const Json &value);
    // "rules" (only when set), "work_default_minutes", "mac_grades", in this order.
    Json toJson() const;

    // Equal rules, minutes, and the same grade entries whatever their order.
    friend bool operator==(const AiPolicy &a, const AiPolicy &b);

private:
    std::optional<QString> m_rules;
    int m_workDefaultMinutes = defaultWorkMinutes;
    MachineGrades m_machineGrades;
};

size_t qHash(const AiPolicy &policy, size_t seed = 0);

} // namespace vt
