// Habits a person brings from other Linux terminals, in the built app over real bash: the
// scrollback from the keyboard, Ctrl tab keys that type nothing, double and triple clicks that put
// a word and a line into the PRIMARY selection, and Shift or Control on Enter and Backspace.
#include "e2e/e2e_fixture.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

namespace vt::e2e::terminal_habits_test {

class TerminalHabits : public E2eTest
{
protected:
    // The pane on screen (one tab, one pane).
    Node pane()
    {
        const std::vector<Node> shown = terminals();
        if (shown.size() != 1)
            fail(QStringLiteral("expected one pane on screen; the app shows:\n") + ui().dump());
        return shown.front();
    }
    QString shown() { return pane().text().value_or(QString()); }
    void waitShown(const QString &what, const std::function<bool(const QString &)> &check)
    {
        if (!waitUntil([&] { return check(shown()); }))
            fail(QStringLiteral("the pane never showed %1; it shows:\n%2").arg(what, shown()));
    }
    // The first line the pane shows, as a number (0 when it is none).
    int firstNumber() { return shown().section(u'\n', 0, 0).toInt(); }

    // The centre of the cell of the `index`-th character of the pane's text.
    QPoint characterAt(qsizetype index)
    {
        const QRect box = pane().characterExtents(int(index));
        if (box.isEmpty())
            fail(QStringLiteral("no place on screen for character %1 of the pane's text").arg(index));
        return box.center();
    }

    // What another X client reads as the PRIMARY selection.
    QString primary()
    {
        QProcess xclip;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display().name());
        xclip.setProcessEnvironment(env);
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
        if (!xclip.waitForFinished(30000))
            xclip.kill();
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }
    void expectPrimary(const QString &text)
    {
        QString last;
        EXPECT_TRUE(waitUntil([&] { return (last = primary()) == text; }))
            << "PRIMARY holds \"" << last.toStdString() << "\", not \"" << text.toStdString() << "\"";
    }
};

TEST_F(TerminalHabits, ScrollbackAndTabKeysTypeNothingAndClicksPickAWordAndALine)
{
    startAtLocalPrompt();

    typeLine(QStringLiteral("seq 1 300"));
    waitShown(QStringLiteral("the end of seq"), [](const QString &t) { return t.endsWith(QStringLiteral("\n300\n$")); });
    const QString bottom = shown();
    const int bottomFirst = firstNumber();
    ASSERT_GT(bottomFirst, 200) << bottom.toStdString();

    // Shift+PgUp shows the page before; Shift+Home the top, Shift+End the bottom again.
    display().key(QStringLiteral("shift+Page_Up"));
    waitShown(QStringLiteral("earlier lines"), [&](const QString &t) {
        const int first = t.section(u'\n', 0, 0).toInt();
        return first > 0 && first < bottomFirst && !t.contains(QStringLiteral("300"));
    });
    display().key(QStringLiteral("shift+Home"));
    waitShown(QStringLiteral("the top"), [](const QString &t) { return t.contains(QStringLiteral("$ seq 1 300\n1\n2\n")); });
    display().key(QStringLiteral("shift+End"));
    waitShown(QStringLiteral("the bottom"), [&](const QString &t) { return t == bottom; });

    // Keys the app takes reach nothing; typing shows the bottom and runs exactly what was typed.
    for (const char *keys : {"shift+Page_Up", "shift+Page_Down", "ctrl+Page_Down", "ctrl+Page_Up", "ctrl+Tab",
                             "ctrl+shift+Tab", "shift+Page_Up"})
        display().key(QString::fromLatin1(keys));
    typeLine(QStringLiteral("echo ok-$((1+1))"));
    waitShown(QStringLiteral("ok-2 at the bottom"), [](const QString &t) {
        return t.endsWith(QStringLiteral("\n$ echo ok-$((1+1))\nok-2\n$"));
    });

    // Two tabs: the Ctrl tab keys turn them and type nothing into either.
    openLocalTab();
    waitShown(QStringLiteral("the second tab's prompt"), [](const QString &t) { return t == QStringLiteral("$"); });
    typeLine(QStringLiteral("echo two-$((3+3))"));
    waitShown(QStringLiteral("two-6"), [](const QString &t) { return t.endsWith(QStringLiteral("\ntwo-6\n$")); });
    const auto inFirst = [](const QString &t) { return t.contains(QStringLiteral("ok-2")); };
    const auto inSecond = [](const QString &t) { return t.contains(QStringLiteral("two-6")); };
    display().key(QStringLiteral("ctrl+Page_Down"));
    waitShown(QStringLiteral("the first tab after Ctrl+PgDn"), inFirst);
    display().key(QStringLiteral("ctrl+Page_Up"));
    waitShown(QStringLiteral("the second tab after Ctrl+PgUp"), inSecond);
    display().key(QStringLiteral("ctrl+Tab"));
    waitShown(QStringLiteral("the first tab after Ctrl+Tab"), inFirst);
    typeLine(QStringLiteral("echo first-$((2+5))"));
    waitShown(QStringLiteral("first-7 typed whole"), [](const QString &t) {
        return t.endsWith(QStringLiteral("\n$ echo ok-$((1+1))\nok-2\n$ echo first-$((2+5))\nfirst-7\n$"));
    });
    display().key(QStringLiteral("ctrl+shift+Tab"));
    waitShown(QStringLiteral("the second tab after Ctrl+Shift+Tab"), inSecond);
    typeLine(QStringLiteral("echo second-$((4+4))"));
    waitShown(QStringLiteral("second-8 typed whole"), [](const QString &t) {
        return t == QStringLiteral("$ echo two-$((3+3))\ntwo-6\n$ echo second-$((4+4))\nsecond-8\n$");
    });

    // A double click puts the word under it into PRIMARY, a triple click the whole line.
    const QString line = QStringLiteral("alpha-one beta@host:/x/y gamma");
    typeLine(QStringLiteral("echo ") + line);
    waitShown(QStringLiteral("the printed line"), [&](const QString &t) { return t.endsWith(u'\n' + line + QStringLiteral("\n$")); });
    const qsizetype word = shown().lastIndexOf(QStringLiteral("beta@host"));
    display().clicks(characterAt(word + 2), 2);
    expectPrimary(QStringLiteral("beta@host:/x/y"));
    display().clicks(characterAt(word + 6), 3);
    expectPrimary(line);
}

// The wheel over a full-screen program that reads no pointer types arrow keys into it, three a
// notch; over the normal screen it scrolls back.
TEST_F(TerminalHabits, TheWheelTypesArrowsIntoAFullScreenProgramAndScrollsTheNormalScreen)
{
    startAtLocalPrompt();
    typeLine(QStringLiteral("seq 1 300"));
    waitShown(QStringLiteral("the end of seq"), [](const QString &t) { return t.endsWith(QStringLiteral("\n300\n$")); });
    const int bottomFirst = firstNumber();
    const QPoint middle = pane().extents().center();
    const auto wheel = [&](int button) {
        display().xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                           QStringLiteral("click"), QString::number(button)});
    };
    wheel(4);
    waitShown(QStringLiteral("three lines back"), [&](const QString &t) { return t.section(u'\n', 0, 0).toInt() == bottomFirst - 3; });
    wheel(5);
    waitShown(QStringLiteral("the bottom again"), [&](const QString &t) { return t.section(u'\n', 0, 0).toInt() == bottomFirst; });

    typeLine(QStringLiteral("printf '\\033[?1049h'; cat -v"));
    waitShown(QStringLiteral("the alternate screen"), [](const QString &t) { return t.isEmpty(); });
    wheel(4);
    wheel(5);
    display().key(QStringLiteral("Return"));
    waitShown(QStringLiteral("the arrows cat read"), [](const QString &t) {
        return t.contains(QStringLiteral("^[[A^[[A^[[A^[[B^[[B^[[B"));
    });
}

TEST_F(TerminalHabits, ShiftAndControlWithEnterAndBackspaceTypeWhatTheyTypeInOtherTerminals)
{
    // A Shift still held from a capital letter, Control-Backspace: bash gets DEL, ^H and a carriage
    // return, never a sequence it would print.
    startAtLocalPrompt();
    display().type(QStringLiteral("echo Xab"));
    display().key(QStringLiteral("shift+BackSpace"));
    display().type(QStringLiteral("c"));
    display().key(QStringLiteral("ctrl+BackSpace"));
    display().type(QStringLiteral("D"));
    display().key(QStringLiteral("shift+Return"));
    waitShown(QStringLiteral("the command's output"),
              [](const QString &t) { return t.contains(QStringLiteral("\nXaD\n")); });
    EXPECT_FALSE(shown().contains(QRegularExpression(QStringLiteral("\\d;\\du")))) << shown().toStdString();

    // A program that asks for the keyboard protocol's disambiguation reads Shift-Enter apart.
    typeLine(QStringLiteral("printf '\\033[>1u'; echo a''sked; IFS= read -rsn7 k; printf '\\033[<u[%q]\\n' \"$k\""));
    // The key is encoded when it is pressed: once the request has arrived.
    waitShown(QStringLiteral("the request"), [](const QString &t) { return t.contains(QStringLiteral("\nasked")); });
    display().key(QStringLiteral("shift+Return"));
    waitShown(QStringLiteral("what the program read"),
              [](const QString &t) { return t.contains(QStringLiteral("[$'\\E[13;2u']")); });
}

} // namespace vt::e2e::terminal_habits_test
