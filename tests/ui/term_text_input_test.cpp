/*
 * Drives the single-line text input and the note widget inside a themed test host and checks text,
 * geometry and pixels. Keys go to the inner QLineEdit, and results are read from the input's text
 * and its submit callback. Border and ring colours are sampled from a grab of the whole window,
 * because the ring lies outside the field. Expected colours come from the light Sem tokens, mixed
 * by over() and compared by expectNear().
 */
#include "ui/kit/term_text_input.h"

#include "kit_fixture.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_note.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace vt {
namespace {

// Blends top onto an opaque base by top's alpha; the result is opaque. With alpha 0.25, a base
// channel of 1.0 and a top channel of 0.2 give 0.75 + 0.05 = 0.8.
QColor over(const QColor &base, QColor top)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(base.redF() * (1 - a) + top.redF() * a, base.greenF() * (1 - a) + top.greenF() * a,
                            base.blueF() * (1 - a) + top.blueF() * a);
}

// Allows 2 steps of 255 per channel, which absorbs rounding in blended colours. Alpha is not
// compared.
void expectNear(const QColor &actual, const QColor &expected, const char *what)
{
    EXPECT_NEAR(actual.red(), expected.red(), 2) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 2) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 2) << what;
}

TEST(TermTextInput, MaxLengthObscureAndSubmit)
{
    // Declared first so that it is destroyed last: the inputs are stack objects parented to
    // host.window and must be gone before it deletes its children.
    test::ThemedHost host;
    host.show();
    QStringList submitted;
    TermTextInput limited({.maxLength = 4}, &host.window);
    TermTextInput secret({.obscure = true, .onSubmitted = [&](const QString &t) { submitted << t; }}, &host.window);
    TermTextInput first({.autofocus = true}, &host.window);
    first.show();
    EXPECT_TRUE(first.hasFieldFocus());
    limited.show();
    secret.show();

    QTest::keyClicks(limited.lineEdit(), QStringLiteral("abcde"));
    EXPECT_EQ(limited.text(), QStringLiteral("abcd"));
    // No counter or any other text beside the field.
    EXPECT_TRUE(limited.findChildren<QLabel *>().isEmpty());
    EXPECT_EQ(limited.findChildren<QWidget *>().size(), 1);
    EXPECT_EQ(limited.height(), TermTextInput::boxHeight);
    // Return without a callback is harmless.
    QTest::keyClick(limited.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(limited.text(), QStringLiteral("abcd"));

    QTest::keyClicks(secret.lineEdit(), QStringLiteral("pw!12"));
    EXPECT_EQ(secret.text(), QStringLiteral("pw!12"));
    // displayText() is what the field paints, one bullet per typed character, while text() still
    // returns the five real ones.
    EXPECT_EQ(secret.lineEdit()->displayText(), QString(5, QChar(0x2022)));
    QTest::keyClick(secret.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("pw!12")});
}

TEST(TermTextInput, BorderAndRingFollowFocusAndError)
{
    const Sem &s = Sem::light();
    struct Case {
        const char *name;
        bool error, focus;
        QColor border, ring;
    };
    QColor dangerRing = s.danger;
    dangerRing.setAlphaF(0.25f);
    // An error decides the border colour with or without focus, but without focus there is no
    // ring, and its place must show plain s.bg.
    const Case cases[] = {
        {"error with focus", true, true, s.danger, over(s.bg, dangerRing)},
        {"focus", false, true, s.accent, over(s.bg, s.focusRing)},
        {"error without focus", true, false, s.danger, s.bg},
        {"plain", false, false, s.lineStrong, s.bg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ThemedHost host;
        auto *other = new QLineEdit(&host.window);
        other->setGeometry(10, 200, 100, 30);
        // Nested in a wrapper exactly as large as the field, as forms do: the ring still shows.
        auto *form = new QWidget(&host.window);
        form->setGeometry(40, 40, 300, TermTextInput::boxHeight);
        auto *input = new TermTextInput({.error = c.error}, form);
        input->setGeometry(0, 0, 300, TermTextInput::boxHeight);
        host.show();
        if (c.focus)
            input->setFocus();
        else
            other->setFocus();
        test::drainEvents();
        EXPECT_EQ(input->hasFieldFocus(), c.focus);
        const QImage img = host.window.grab().toImage();
        // In window coordinates the field covers x 40 to 339 from y 40 down, so this is the middle
        // of its long edges, away from the corners.
        const int mid = 40 + 150;
        // The border colour may be translucent, so it is expected blended on the surface:
        // lineStrong with alpha 0x33 lets 80% of it through.
        expectNear(img.pixelColor(mid, 40), over(s.surface, c.border), "top border");
        expectNear(img.pixelColor(mid, 40 + TermTextInput::boxHeight - 1), over(s.surface, c.border), "bottom border");
        expectNear(img.pixelColor(mid, 40 - 2), c.ring, "ring above");
        expectNear(img.pixelColor(40 - 2, 60), c.ring, "ring left");
        // The ring fills the ringWidth pixels just outside the box, so its outermost row is 40 -
        // ringWidth and this is the first row beyond it.
        expectNear(img.pixelColor(mid, 40 - TermTextInput::ringWidth - 1), s.bg, "outside the ring");
        expectNear(img.pixelColor(40 + 6, 60), s.surface, "inside the box");
    }
}

TEST(TermNote, LayoutAndColoursByKind)
{
    test::ThemedHost host;
    const Sem &s = Sem::light();
    QPixmap pm(16, 16);
    pm.fill(Qt::black);
    struct Case {
        TermNoteKind kind;
        QColor bg, fg;
    };
    for (const Case &c : {Case{TermNoteKind::info, s.infoBg, s.info}, Case{TermNoteKind::warn, s.warnBg, s.warn},
                          Case{TermNoteKind::error, s.dangerBg, s.danger}}) {
        TermNote note(QStringLiteral("<b>지문</b>이 바뀌었어요"), c.kind);
        installTermTheme(&note, Brightness::light);
        const QImage img = test::renderWidget(&note, {360, 0});
        // x = 6 lies inside the 14 px left inset, where no text covers the background. rgb()
        // leaves alpha out of the comparison.
        EXPECT_EQ(img.pixelColor(6, note.height() / 2).rgb(), c.bg.rgb()) << int(c.kind);
        EXPECT_EQ(note.textView()->style().color, c.fg);
        // Markup stays text.
        EXPECT_EQ(note.textView()->text(), QStringLiteral("<b>지문</b>이 바뀌었어요"));
    }

    // Without an icon the text starts at the inner edge; with one, after icon and gap.
    TermNote plain(QStringLiteral("짧은 안내"), TermNoteKind::info, {}, &host.window);
    TermNote withIcon(QStringLiteral("짧은 안내"), TermNoteKind::warn, QIcon(pm), &host.window);
    for (TermNote *n : {&plain, &withIcon}) {
        n->resize(360, n->heightForWidth(360));
        n->show();
    }
    test::drainEvents();
    EXPECT_EQ(plain.textView()->x(), 14);
    // The same 14 px inset as in plain, then 14 for the icon and 8 for the gap: 36. The pixmap's
    // own 16 px does not enter into it.
    EXPECT_EQ(withIcon.textView()->x(), 14 + 14 + 8);
    EXPECT_EQ(plain.textView()->y(), 10);

    // Long text wraps and the note grows to hold it.
    const int oneLine = plain.heightForWidth(360);
    plain.setText(QStringLiteral("지문이 바뀐 서버는 접속이 막혀요. 서버를 다시 설치한 것이 확실하면 그 줄을 지운 뒤 다시 접속해 주세요."));
    EXPECT_GT(plain.heightForWidth(360), oneLine + 15);
    EXPECT_EQ(plain.accessibleName(), plain.text());
}

} // namespace
} // namespace vt
