#include "app/shell/shell_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(ShellState, StartsWithThePanelOpenTheNavigationShownAndNothingWaiting)
{
    ShellState s;
    EXPECT_EQ(s.aiCount(), 0);
    EXPECT_TRUE(s.connectedAis().isEmpty());
    EXPECT_EQ(s.workActive(), 0);
    EXPECT_EQ(s.workMinutesLeft(), std::nullopt);
    EXPECT_EQ(s.waiting(), 0);
    EXPECT_FALSE(s.hostPickerRequested());
    EXPECT_FALSE(s.sideHidden());
    EXPECT_TRUE(s.aiPanelOpen());
}

TEST(ShellState, SettersNotifyOnlyOnARealChange)
{
    ShellState s;
    QSignalSpy changed(&s, &ShellState::changed);

    s.setWork(1, 5, 2);
    EXPECT_EQ(changed.size(), 1);
    s.setWork(1, 5, 2);
    EXPECT_EQ(changed.size(), 1) << "the same three values";
    s.setWork(1, 4, 2);
    EXPECT_EQ(changed.size(), 2) << "only the minutes moved";
    EXPECT_EQ(s.workMinutesLeft(), 4);
    s.setWork(0, std::nullopt, 2);
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(s.workMinutesLeft(), std::nullopt);

    s.setConnectedAi({QStringLiteral("Claude Code"), QStringLiteral("Claude")});
    EXPECT_EQ(changed.size(), 4);
    EXPECT_EQ(s.aiCount(), 2);
    const QStringList equal{QStringLiteral("Claude Code"), QStringLiteral("Claude")};
    s.setConnectedAi(equal);
    EXPECT_EQ(changed.size(), 4) << "an equal list in a new object";
    s.setConnectedAi({QStringLiteral("Claude"), QStringLiteral("Claude Code")});
    EXPECT_EQ(changed.size(), 5) << "the same names in another order";

    s.openAiPanel();
    EXPECT_EQ(changed.size(), 5) << "already open";
    s.toggleAiPanel();
    EXPECT_FALSE(s.aiPanelOpen());
    s.openAiPanel();
    EXPECT_TRUE(s.aiPanelOpen());
    EXPECT_EQ(changed.size(), 7);

    s.toggleSide();
    EXPECT_TRUE(s.sideHidden());
    EXPECT_EQ(changed.size(), 8);
}

TEST(ShellState, TheHostPickerRequestIsTakenOnceAndEveryRequestNotifies)
{
    ShellState s;
    QSignalSpy changed(&s, &ShellState::changed);
    s.requestHostPicker();
    s.requestHostPicker();
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(s.takeHostPicker());
    EXPECT_FALSE(s.takeHostPicker());
    EXPECT_EQ(changed.size(), 2) << "taking never notifies";
}

} // namespace
} // namespace vt
