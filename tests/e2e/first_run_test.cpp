// A new person's first run with a real local shell: sign in, create the vault, work in a local
// tab, split it, visit other pages and come back.
#include "e2e/e2e_fixture.h"

#include <QStringList>

namespace vt::e2e::first_run_test {

class FirstRun : public E2eTest, public ::testing::WithParamInterface<const char *>
{
protected:
    FirstRun() { m_shell = QString::fromLatin1(GetParam()); }

    int lines(const QString &file) { return int(readFile(homePath(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()); }
};

TEST_P(FirstRun, PanesKeepTheirTextAndSizeAcrossPages)
{
    startApp();
    signIn();
    createVault();
    openLocalTab();
    typeLine(QStringLiteral("echo first-$((6*7))"));
    waitForText(QStringLiteral("first-42"));

    // ⌘D splits the active pane to the right; the new pane gets a shell of its own.
    display().key(QStringLiteral("super+d"));
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("shells")) == 2 && terminals().size() == 2; }))
        << "Super+D did not split the pane";
    typeLine(QStringLiteral("echo second-$((1+1))"));
    waitForText(QStringLiteral("second-2"));

    const std::vector<Node> before = terminals();
    QStringList texts;
    for (const Node &t : before)
        texts << t.text().value_or(QString());
    const int winches = lines(QStringLiteral("winch"));

    for (const QString &page : {QStringLiteral("호스트"), QStringLiteral("설정"), QStringLiteral("기록"), QStringLiteral("터미널")})
        openPage(page);
    ASSERT_TRUE(waitUntil([&] { return terminals().size() == 2; })) << "the panes did not come back";
    const std::vector<Node> after = terminals();
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].text().value_or(QString()), texts[int(i)]) << "pane " << i << " changed while another page showed";

    // A shell runs its pending traps before the next command: once both have run one, every
    // SIGWINCH they got is in the file.
    for (const Node &t : after) {
        click(t);
        typeLine(QStringLiteral("echo $$ >> \"$HOME/flushed\""));
    }
    ASSERT_TRUE(waitUntil([&] { return lines(QStringLiteral("flushed")) == 2; })) << "the shells did not answer";
    EXPECT_EQ(lines(QStringLiteral("winch")), winches)
        << "a shell got SIGWINCH while another page showed (pid, then stty size at the trap):\n"
        << readFile(homePath(QStringLiteral("winch"))).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shells, FirstRun, ::testing::Values("/bin/bash", "/usr/bin/zsh"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QString::fromLatin1(info.param).section(QLatin1Char('/'), -1).toStdString();
                         });

} // namespace vt::e2e::first_run_test
