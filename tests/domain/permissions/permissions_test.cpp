/*
 * Fixes the order in which the permission rules for an AI action are applied, and when the AI may
 * hold the keyboard. Cases often break several rules at once, so the expected reason shows which
 * one is tested first: pairing, then the stop, then the vault, then work mode, then who holds the
 * input. Time is passed in as a constant, which makes the expiry boundary exact and the results
 * independent of the clock.
 */
#include "domain/permissions/permissions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vt {
namespace permissions_test {

const Instant now = Instant::fromMillis(1'700'000'000'000);
// The flags stand for paired, stopped and vault open, in that order; the cases below fill them by
// position.
const AiState ready{true, false, true};
// Either half can end a work mode: the end time being reached, or the flag that marks it ended
// early, as in the mode named ended, which still has five minutes left.
const WorkMode active{now + std::chrono::minutes(5), false};
const WorkMode runOut{now, false}; // ends at the moment of the decision
const WorkMode ended{now + std::chrono::minutes(5), true};
const Target dev{ServerGrade::development, false};
const Target staging{ServerGrade::staging, false};
const Target production{ServerGrade::production, false};
const Target stagingViaAiAccount{ServerGrade::staging, true};

TEST(Decide, FirstMatchingRuleWins)
{
    // Options are given by position as target, work mode, input owner and whether the output is
    // shown to the agent; empty braces leave one unset. A wrong place can still compile, so count
    // them when adding a case.
    struct Case {
        const char *name;
        AiAction action;
        AiState state;
        DecideOptions options;
        QString expected;
    } cases[] = {
        {"status unpaired, vault closed, stopped", AiAction::status, {false, true, false}, {}, "Allow"},
        {"unpaired and stopped",
         AiAction::input,
         {false, true, true},
         {dev, {}, InputOwner::thisAi},
         "Deny(NOT_PAIRED)"},
        {"stopped with a closed vault",
         AiAction::input,
         {true, true, false},
         {dev, {}, InputOwner::thisAi},
         "Deny(STOPPED)"},
        {"stopped blocks asking for work", AiAction::requestWork, {true, true, true}, {}, "Deny(STOPPED)"},
        {"stopped still reads output", AiAction::readOutput, {true, true, true}, {dev}, "Allow"},
        {"closed vault", AiAction::readHosts, {true, false, false}, {}, "Deny(VAULT_LOCKED)"},
        {"input on staging without work mode",
         AiAction::input,
         ready,
         {staging, {}, InputOwner::thisAi},
         "Deny(WORK_MODE_REQUIRED)"},
        {"input through the AI account, person holds the keyboard",
         AiAction::input,
         ready,
         {stagingViaAiAccount, {}, InputOwner::person},
         "Deny(INPUT_HELD)"},
        {"input with active work mode, person holds it",
         AiAction::input,
         ready,
         {staging, active, InputOwner::person},
         "Deny(INPUT_HELD)"},
        {"input without an owner", AiAction::input, ready, {dev}, "Deny(INPUT_HELD)"},
        {"input allowed", AiAction::input, ready, {staging, active, InputOwner::thisAi}, "Allow"},
        {"work mode ending now",
         AiAction::input,
         ready,
         {staging, runOut, InputOwner::thisAi},
         "Deny(WORK_MODE_EXPIRED)"},
        {"work mode ended", AiAction::openSession, ready, {production, ended}, "Deny(WORK_MODE_EXPIRED)"},
        {"open on staging", AiAction::openSession, ready, {staging}, "Allow"},
        {"open on production", AiAction::openSession, ready, {production}, "Deny(WORK_MODE_REQUIRED)"},
        {"read production output shown to the agent", AiAction::readOutput, ready, {production, {}, {}, true}, "Allow"},
        {"read production output not shown", AiAction::readOutput, ready, {production}, "Deny(WORK_MODE_REQUIRED)"},
        {"past output is not exempted by showing",
         AiAction::readPastOutput,
         ready,
         {production, {}, {}, true},
         "Deny(WORK_MODE_REQUIRED)"},
        {"resources once paired", AiAction::readResources, {true, true, true}, {}, "Allow"},
    };
    // A few results depend on the action. Input on staging needs a work mode but opening a session
    // there does not, while production needs one for both. An unset input owner counts as held by
    // someone else. A target reached through the AI account passes the work mode rule and is then
    // refused for the person at the keyboard.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the text checks the verdict and its reason together; a denial for the wrong
        // reason fails too.
        EXPECT_EQ(decide(c.action, c.state, now, c.options).toString(), c.expected);
    }
}

TEST(Decide, ActionsOnASessionNeedItsTarget)
{
    // The state is ready, so no earlier rule can deny the action first. Without a target there is
    // nothing to judge, and that is reported as a caller's error, not as a denial.
    for (AiAction action : {AiAction::openSession, AiAction::input, AiAction::readOutput, AiAction::readPastOutput}) {
        try {
            (void)decide(action, ready, now);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find("target"), std::string::npos);
        }
    }
}

TEST(CanAiHoldInput, NeedsAnActiveWorkModeAboveDevelopmentAndNeverWhileStopped)
{
    // The stop outranks the rest: development needs no work mode and an active one is given, yet
    // the answer is no.
    EXPECT_FALSE(canAiHoldInput(dev, now, true, active));
    EXPECT_TRUE(canAiHoldInput(dev, now, false, std::nullopt));
    EXPECT_FALSE(canAiHoldInput(staging, now, false, std::nullopt));
    // A mode whose end equals now has already run out, the same boundary that decide uses.
    EXPECT_FALSE(canAiHoldInput(production, now, false, runOut));
    EXPECT_TRUE(canAiHoldInput(production, now, false, active));
    // The AI account lifts the need for a work mode on staging, matching the input cases of decide
    // above.
    EXPECT_TRUE(canAiHoldInput(stagingViaAiAccount, now, false, std::nullopt));
}

} // namespace permissions_test
} // namespace vt
