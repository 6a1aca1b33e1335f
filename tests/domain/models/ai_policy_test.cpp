/*
 * Checks that AiPolicy can be read from whatever JSON is stored, changed through copies and
 * written back. Reading judges each key alone: a bad value falls back to its default or is
 * bounded, without failing the rest. The with... calls and copyWith return new policies, which is
 * why they can be chained from a shared base. Production is not kept as a machine grade: reading
 * and setting both turn it into staging.
 */
#include "domain/models/ai_policy.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(AiPolicy, ReadsEachKeyOnItsOwnAndNeverFails)
{
    struct Case {
        const char *json;
        int minutes;
        std::optional<QString> rules;
        AiPolicy::MachineGrades grades;
    };
    // Minutes are held to 1..120: 500 gives 120, while 0 and -7 give 1. A fraction is cut, so 45.9
    // gives 45, and the text "45" is not a number, so the default 30 stays. For 1e300 the bound
    // has to come before the conversion to an integer, which would be undefined for a double that
    // large.
    const Case cases[] = {
        {"{}", 30, std::nullopt, {}},
        {"[1,2]", 30, std::nullopt, {}},
        {"null", 30, std::nullopt, {}},
        {R"({"work_default_minutes":500})", 120, std::nullopt, {}},
        {R"({"work_default_minutes":0})", 1, std::nullopt, {}},
        {R"({"work_default_minutes":-7})", 1, std::nullopt, {}},
        {R"({"work_default_minutes":"45"})", 30, std::nullopt, {}},
        {R"({"work_default_minutes":45.9})", 45, std::nullopt, {}},
        {R"({"work_default_minutes":1e300})", 120, std::nullopt, {}},
        {R"({"rules":"   "})", 30, std::nullopt, {}},
        {R"({"rules":"  keep me  "})", 30, QStringLiteral("  keep me  "), {}},
         {R"({"rules":5})", 30, std::nullopt, {}},
         {R"({"mac_grades":{"a":"dev","b":"prod","c":"staging","d":3}})",
          30,
          std::nullopt,
          {{QStringLiteral("a"), ServerGrade::development}, {QStringLiteral("b"), ServerGrade::staging},
                                                             {QStringLiteral("c"), ServerGrade::staging},
                                                              {QStringLiteral("d"), ServerGrade::staging}}},
           {R"({"mac_grades":["a"]})", 30, std::nullopt, {}},
         };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const AiPolicy p = AiPolicy::fromJson(parseJson(QByteArray(c.json)));
        EXPECT_EQ(p.workDefaultMinutes(), c.minutes);
        // Blank rules count as none, but other text is read as it stands, outer spaces included;
        // trimming happens in withRules.
        EXPECT_EQ(p.rules(), c.rules);
        // Of the four stored grades only "dev" survives as development. "prod", an unknown word
        // and a number all become staging, so the entry is kept but with the middle grade.
        EXPECT_EQ(p.machineGrades(), c.grades);
    }
}

TEST(AiPolicy, WritesKeysInOrderAndRulesOnlyWhenSet)
{
    // An untouched policy still writes minutes and an empty grade object; only the rules key is
    // left out.
    EXPECT_EQ(dumpJson(AiPolicy().toJson()), QByteArray(R"({"work_default_minutes":30,"mac_grades":{}})"));
    const AiPolicy p = AiPolicy().withRules(
        QStringLiteral("be careful"))
            .withMachineGrade(
                QStringLiteral("m2"), ServerGrade::production)
                    .withMachineGrade(QStringLiteral("m1"), ServerGrade::development).copyWith({.workDefaultMinutes = 45});
    // "m2" was set first and is written first, so grades keep the order of insertion and not of
    // the alphabet. It was set to production and comes out as "staging".
    EXPECT_EQ(
        dumpJson(p.toJson()),
        QByteArray(R"({"rules":"be careful","work_default_minutes":45,"mac_grades":{"m2":"staging","m1":"dev"}})"));
    EXPECT_EQ(AiPolicy::fromJson(p.toJson()), p);
}

TEST(AiPolicy, RulesGradesAndEquality)
{
    const AiPolicy base;
    // Text equal to the default rules once trimmed is not stored as custom, so such a policy goes
    // on following defaultRules().
    EXPECT_EQ(base.withRules(QStringLiteral("  ") + AiPolicy::defaultRules() + QStringLiteral("\n ")).rules(),
                             std::nullopt);
    EXPECT_EQ(base.withRules(QStringLiteral("   ")).rules(), std::nullopt);
    const QString longText = QStringLiteral(" ") + QString(9000, QLatin1Char('x')) + QStringLiteral(" ");
    // Trimming comes first and the cut second: 9002 characters lose their two spaces, then 9000
    // become 8000.
    EXPECT_EQ(base.withRules(longText).rules(), QString(8000, QLatin1Char('x')));
    // An emoji across the cut goes whole: no lone surrogate is kept.
    const QString emojiAtCut = QString(7999, QLatin1Char('x')) + QStringLiteral("\U0001F600") + QStringLiteral("y");
    // The emoji takes two UTF-16 units, at positions 7999 and 8000. A cut at 8000 would split it,
    // so the result ends at 7999.
    EXPECT_EQ(base.withRules(emojiAtCut).rules(), QString(7999, QLatin1Char('x')));
    // With no custom rules the default text applies: five lines, four breaks between them and none
    // at the end.
    EXPECT_EQ(base.effectiveRules().count(QLatin1Char('\n')), 4);
    EXPECT_FALSE(base.effectiveRules().endsWith(QLatin1Char('\n')));

    // No machine and a machine without an entry are both treated as staging.
    EXPECT_EQ(base.gradeFor(std::nullopt), ServerGrade::staging);
    EXPECT_EQ(base.gradeFor(QStringLiteral("m")), ServerGrade::staging);
    EXPECT_EQ(base.withMachineGrade(
        QStringLiteral("m"), ServerGrade::development).gradeFor(QStringLiteral("m")), ServerGrade::development);
    EXPECT_EQ(base.withMachineGrade(QStringLiteral("m"), ServerGrade::production).machineGrades(),
                                (AiPolicy::MachineGrades{{QStringLiteral("m"), ServerGrade::staging}}));

    // Grade entries compare as a map, whatever their order.
    const AiPolicy ab = base.withMachineGrade(
        QStringLiteral("a"), ServerGrade::development).withMachineGrade(QStringLiteral("b"), ServerGrade::staging);
    const AiPolicy ba = base.withMachineGrade(
        QStringLiteral("b"), ServerGrade::staging).withMachineGrade(QStringLiteral("a"), ServerGrade::development);
    EXPECT_EQ(ab, ba);
    // Equal policies need equal hashes, or a QHash or QSet lookup would miss one that differs only
    // in entry order.
    EXPECT_EQ(qHash(ab), qHash(ba));
    EXPECT_NE(ab, base.withMachineGrade(QStringLiteral("a"), ServerGrade::development));
    // The rules are given as a function returning an optional, so a caller can pass nullopt as a
    // value of its own as well as a text.
    EXPECT_EQ(base.copyWith({.customRules = [] { return std::optional<QString>(QStringLiteral("r")); }}).rules(),
              QStringLiteral("r"));
}

} // namespace
} // namespace vt
