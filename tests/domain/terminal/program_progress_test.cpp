#include "domain/terminal/program_progress.h"

#include "support/progress_printers.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

namespace vt {
namespace {

// Reports as build tools, package managers and agents' CLIs send them (ConEmu's OSC 9;4), and the
// malformed ones that must leave the bar as it was.
TEST(ProgramProgress, ReadsProgressReportsAndLeavesMalformedOnesAlone)
{
    const ProgramProgress none;
    const ProgramProgress at40{ProgressState::normal, 40};
    const ProgramProgress busy{ProgressState::indeterminate, 0};
    struct Case {
        QByteArray payload;
        ProgramProgress current;
        std::optional<ProgramProgress> expected;
    };
    const Case cases[] = {
        {"4;1;40", none, at40},
        {"4;1;0", at40, ProgramProgress{ProgressState::normal, 0}},
        {"4;1;100", none, ProgramProgress{ProgressState::normal, 100}},
        {"4;1;007", none, ProgramProgress{ProgressState::normal, 7}},
        // Past the end counts as the end, however many digits.
        {"4;1;150", none, ProgramProgress{ProgressState::normal, 100}},
        {"4;1;99999999999999999999999", none, ProgramProgress{ProgressState::normal, 100}},
        {"4;0", at40, none},
        {"4;0;0", at40, none},
        {"4;0;", at40, none},
        {"4;0;whatever", at40, none},
        {"4;3", at40, busy},
        {"4;3;50", none, busy},
        // An error or a pause sets the value it brings, keeps the one shown, or fills the bar.
        {"4;2;70", at40, ProgramProgress{ProgressState::error, 70}},
        {"4;2", at40, ProgramProgress{ProgressState::error, 40}},
        {"4;2;", at40, ProgramProgress{ProgressState::error, 40}},
        {"4;2", none, ProgramProgress{ProgressState::error, 100}},
        {"4;2", busy, ProgramProgress{ProgressState::error, 100}},
        {"4;4", at40, ProgramProgress{ProgressState::paused, 40}},
        {"4;4;10", busy, ProgramProgress{ProgressState::paused, 10}},
        {"4;4", ProgramProgress{ProgressState::error, 60}, ProgramProgress{ProgressState::paused, 60}},
        {"4;1;40", ProgramProgress{ProgressState::paused, 60}, at40},
        // Malformed: nothing changes.
        {"4", at40, std::nullopt},
        {"4;", at40, std::nullopt},
        {"4;;40", at40, std::nullopt},
        {"4;1", at40, std::nullopt},
        {"4;1;", at40, std::nullopt},
        {"4;1;-5", at40, std::nullopt},
        {"4;1;+5", at40, std::nullopt},
        {"4;1;12.5", at40, std::nullopt},
        {"4;1; 50", at40, std::nullopt},
        {"4;1;50;", at40, std::nullopt},
        {"4;1;50;extra", at40, std::nullopt},
        {"4;2;x", at40, std::nullopt},
        {"4;5;50", at40, std::nullopt},
        {"4;1000;50", at40, std::nullopt},
        {"4;x;50", at40, std::nullopt},
        {"4;1;" + QByteArray(40, '1'), at40, std::nullopt}, // longer than any report
        // Other uses of OSC 9: a notice's text, other numbered forms.
        {"Build finished", at40, std::nullopt},
        {"9;\"/home\"", at40, std::nullopt},
        {"41;1;50", at40, std::nullopt},
        {"", at40, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload.toStdString());
        EXPECT_EQ(programProgress(c.payload, c.current), c.expected);
    }
}

} // namespace
} // namespace vt
