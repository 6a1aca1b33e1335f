// A link a program marks (OSC 8, as `ls --hyperlink` and compilers print them) opens on a Ctrl
// click in the built app, through the desktop's opener, though its text is no web address.
#include "e2e/e2e_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace vt::e2e::terminal_links_test {

class TerminalLinks : public E2eTest
{
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        // An xdg-open that notes what it is asked to open; the sign-in still goes to the stand-in
        // browser.
        ASSERT_TRUE(m_opener.isValid());
        m_opened = m_opener.filePath(QStringLiteral("opened"));
        QFile script(m_opener.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in\n  http://127.0.0.1:*) exec '%1/scripts/dev-browser/xdg-open' "
                                    "\"$@\" ;;\nesac\necho \"$1\" >> '%2'\n")
                         .arg(qEnvironmentVariable("VT_TEST_SOURCE_DIR"), m_opened)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_browserDir = m_opener.path();
    }

    QTemporaryDir m_opener;
    QString m_opened;
};

TEST_F(TerminalLinks, AProgramsLinkOpensOnACtrlClick)
{
    startAtLocalPrompt();
    typeLine(QStringLiteral("printf '\\033]8;;https://example.com/docs\\033\\\\%s\\033]8;;\\033\\\\\\n' 'see the docs'"));
    const Node pane = terminals().at(0);
    QString shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = pane.text().value_or(QString());
        return shown.contains(QStringLiteral("\nsee the docs\n"));
    })) << shown.toStdString();
    const qsizetype at = shown.indexOf(QStringLiteral("\nsee the docs\n")) + 5;
    const QPoint word = pane.characterExtents(int(at)).center();
    ASSERT_FALSE(word.isNull());
    display().xdotool({QStringLiteral("mousemove"), QString::number(word.x()), QString::number(word.y()),
                       QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("1"),
                       QStringLiteral("keyup"), QStringLiteral("ctrl")});
    EXPECT_EQ(waitForFile(m_opened).trimmed(), QStringLiteral("https://example.com/docs"));
}

} // namespace vt::e2e::terminal_links_test
