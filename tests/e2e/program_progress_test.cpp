// A program's progress report (OSC 9;4, as build tools and agents' CLIs send it) in the built app
// over real bash: its tab shows a progress bar that accessibility reads with its state and value,
// until the program ends it.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::program_progress_test {

class ProgressBars : public E2eTest
{
};

Match progressBar(const QString &name)
{
    return named(name, QStringLiteral("progress bar"));
}

TEST_F(ProgressBars, AProgramsProgressShowsOnItsTabUntilItEnds)
{
    startAtLocalPrompt();
    typeLine(QStringLiteral("printf '\\033]9;4;1;40\\a'"));
    ui().waitFor(QStringLiteral("the tab's progress bar"), progressBar(QStringLiteral("진행률 40%")));
    typeLine(QStringLiteral("printf '\\033]9;4;2\\a'"));
    ui().waitFor(QStringLiteral("the bar in its error state"), progressBar(QStringLiteral("오류 · 진행률 40%")));
    typeLine(QStringLiteral("printf '\\033]9;4;0\\a'"));
    ui().waitGone(QStringLiteral("the progress bar"), withRole(QStringLiteral("progress bar")));
}

} // namespace vt::e2e::program_progress_test
