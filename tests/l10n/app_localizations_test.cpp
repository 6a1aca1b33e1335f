/*
 * Checks the Korean message catalogue from three sides. Messages are called with sample values and
 * compared with whole expected texts, mostly through tables of named cases run in a loop over one
 * shared catalogue object. The catalogue's own source file is also read as text, so that wording
 * rules can be checked over its methods without calling them. The remaining tests cover how a
 * catalogue is reached: by locale through the lookup and the delegate, and by widget through the
 * nearest ancestor that has one installed.
 */
#include "l10n/app_localizations.h"

#include "domain/models/work_log_event.h"
#include "l10n/app_localizations_ko.h"
#include "support/platform_words.h"
#include "support/qt_printers.h"

#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vt {
namespace {

// Being at namespace scope, it can be used in the case lambdas without a capture. The last test
// also relies on its address, to tell it from a second catalogue with the same texts.
const AppLocalizationsKo ko;

// One row of a table test. The name goes into the failure trace and may carry a note after the
// method's name, as in "sessionEnded negative".
struct Case {
    const char *name;
    // Held as a callable and run in the loop, inside the trace, so a failure while the message is
    // made is reported under the case's name.
    std::function<QString()> message;
    QString expected;
};

// Decodes a narrow literal as UTF-8. The compiler joins adjacent literals first, so a long
// expected text can be split over lines without gaining a line break.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(AppLocalizations, MessagesJoinTheirPiecesAndParameters)
{
    // Parameters go in as given. cfPermsCount(9) yields "권한 9/7", because the total is part of the
    // text and the count is not held to it; sessionEnded(-1) keeps its sign, and syncPending(0)
    // still makes a full text. Particles after a name are fixed too: "web-1 가", "web 을(를)". The
    // last row shows that spaces, tags, quotes and a backslash followed by n are neither trimmed
    // nor escaped.
    const Case cases[] = {
        {"changedTitle", [] { return ko.changedTitle(s("web-1")); }, s("web-1 — 서버 지문이 바뀌었어요")},
        {"hostKeyCardBody", [] { return ko.hostKeyCardBody(s("web-1"), s("github.com")); },
         s("web-1 가 github.com 를 처음 봐요")},
        {"notifyEndingTitle", [] { return ko.notifyEndingTitle(s("Claude"), 5); },
         s("◆ Claude 의 작업 모드가 5분 남았어요")},
        {"portCardBody", [] { return ko.portCardBody(s("db"), 5432); }, s("db — 5432번이 닫혀 있어 접속하지 못했어요")},
        {"tunnelCardPort", [] { return ko.tunnelCardPort(3000); }, s("이 기기 :3000")},
        {"menuBarTooltip", [] { return ko.menuBarTooltip(2); }, s("Velmar 터미널 — 켜진 터널링 2")},
        {"statusTunnelTip", [] { return ko.statusTunnelTip(3); }, s("켜진 터널링 3개 — 누르면 터널")},
        {"statusWorkModes", [] { return ko.statusWorkModes(2, 45); }, s("작업 모드 2 · 45분")},
        {"syncOfflineSince", [] { return ko.syncOfflineSince(s("14:05")); }, s("끊김 · 다시 시도 중 · 마지막 14:05")},
        {"workRunning", [] { return ko.workRunning(s("14:00"), s("14:30"), 12); }, s("14:00 ~ 14:30 · 12분 남음")},
        {"workMoreAsked", [] { return ko.workMoreAsked(10, s("테스트가 길어요")); },
         s("10분 더 요청 — 테스트가 길어요")},
        {"workDialogTitle", [] { return ko.workDialogTitle(s("Claude")); }, s("작업 신청 · ◆ Claude")},
        {"aiListHint (plain)", [] { return ko.aiListHint(); },
         s("실행 파일 · 서명을 함께 보여요 — 이름만으로 믿지 않아요. 끊기는 이 연결만 닫고(짝은 남음), 짝 풀기는 이 AI "
           "를 잊어요. "
           "이름은 바꿔도 보이기만 해요(판정은 실행 파일로).")},
        {"pairInterpreterWarn", [] { return ko.pairInterpreterWarn(s("/usr/bin/python3")); },
         s("해석기(/usr/bin/python3)로 도는 프로그램이에요. 같은 해석기로 도는 다른 스크립트와 가릴 수 없어서, "
           "허용해도 이번 연결에만 "
           "쓰고 기억하지 않아요.")},
        {"closeBody", [] { return ko.closeBody(1, 4); }, s("켜진 터널링 1개와 열린 세션 4개가 있어요.")},
        {"findCount", [] { return ko.findCount(3, 12); }, s("3 / 12")},
        {"movedBody", [] { return ko.movedBody(s("web"), s("10.0.0.2:22")); },
         s("web 의 주소 · 포트가 바뀐 뒤 첫 접속이에요. 저장된 비밀번호를 10.0.0.2:22 로 보낼까요?")},
        {"sessionEnded negative", [] { return ko.sessionEnded(-1); }, s("세션이 끝났어요 · 종료 코드 -1")},
        {"sshPortClosed", [] { return ko.sshPortClosed(22); },
         s("SSH 포트(22번)가 닫혀 있는 것 같아요 — 내 IP 로 열고 다시 접속할까요? 세션이 모두 닫히면 바로, 늦어도 "
           "2시간 뒤 닫혀요.")},
        {"groupDeleteBody", [] { return ko.groupDeleteBody(3); },
         s("이 그룹의 호스트 3개는 「그룹 없음」으로, 아래 그룹은 위 그룹으로 옮겨요.")},
        {"hostDeleteTitle", [] { return ko.hostDeleteTitle(s("web")); }, s("web 을(를) 지울까요?")},
        {"secretsFilled", [] { return ko.secretsFilled(2, 5); }, s("2/5 채움")},
        {"secretsMultiline", [] { return ko.secretsMultiline(3, 120); }, s("•••• 여러 줄 값 · 3줄 · 120자")},
        {"logsPageRange", [] { return ko.logsPageRange(1, 200); }, s("1–200줄")},
        {"logsDetailTitle", [] { return ko.logsDetailTitle(s("Claude"), s("web")); }, s("작업 · ◆ Claude · web")},
        {"authFailed", [] { return ko.authFailed(s("SERVER_ERROR")); }, s("잠시 뒤에 다시 해 주세요. (SERVER_ERROR)")},
        {"keyBadChars", [] { return ko.keyBadChars(s("O, I")); },
         s("쓸 수 없는 글자가 있어요: O, I (0 · O · 1 · I 는 쓰지 않아요)")},
        {"keyWrongLength", [] { return ko.keyWrongLength(31); },
         s("4글자씩 8묶음(32글자)이어야 해요. 지금 31글자예요.")},
        {"outputUsage", [] { return ko.outputUsage(s("1.2 GB"), s("2 GB")); },
         s("1.2 GB / 2 GB · 넘으면 오래된 세션부터 지워져요")},
        {"awsRemoveTitle", [] { return ko.awsRemoveTitle(s("prod")); }, s("「prod」 AWS 계정을 뺄까요?")},
        {"ec2ReadFailed", [] { return ko.ec2ReadFailed(2, s("timeout")); }, s("2곳을 읽지 못했어요 — timeout")},
        {"cfGoStep", [] { return ko.cfGoStep(2, s("토큰 만들기")); }, s("2. 토큰 만들기 다시 보기")},
        {"cfPermsCount", [] { return ko.cfPermsCount(9); }, s("권한 9/7")},
        {"dnsDeleteTitle", [] { return ko.dnsDeleteTitle(s("www"), s("CNAME")); }, s("www CNAME 레코드를 지울까요?")},
        {"dnsNameHelp", [] { return ko.dnsNameHelp(s("example.com")); },
         s("@ = example.com · www 처럼 짧게 써도 돼요.")},
        {"tunnelConnected", [] { return ko.tunnelConnected(s("mac"), 4); }, s("mac · 연결됨 (Cloudflare 연결 4)")},
        {"syncPending zero", [] { return ko.syncPending(0); }, s("올릴 것 0")},
        {"text inserted unchanged", [] { return ko.logsWho(s("  <b>a</b> \"x\"\\n ")); },
         s("누가:   <b>a</b> \"x\"\\n ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one wrong text does not hide the cases after it.
        EXPECT_EQ(c.message(), c.expected);
    }
}

TEST(AppLocalizations, OnlyScrollbackLinesGroupsThousands)
{
    // Grouping starts at four digits: 1000 becomes "1,000" while 500 has nothing to group.
    EXPECT_EQ(ko.scrollbackLines(10000), s("10,000 줄"));
    EXPECT_EQ(ko.scrollbackLines(100000), s("100,000 줄"));
    EXPECT_EQ(ko.scrollbackLines(1000), s("1,000 줄"));
    EXPECT_EQ(ko.scrollbackLines(500), s("500 줄"));

    // The numbers here are mostly of four digits or more, since a smaller one would look the same
    // with or without grouping: historyRev(1000000) must stay "1000000", not "1,000,000".
    const Case plain[] = {
        {"workMinutes", [] { return ko.workMinutes(1000); }, s("1000분")},
        {"workTabLeft", [] { return ko.workTabLeft(1000); }, s("1000분")},
        {"pasteMore", [] { return ko.pasteMore(12345); }, s("… 그 밖에 12345줄")},
        {"pasteTitle", [] { return ko.pasteTitle(s("zsh"), 1000); }, s("zsh 에 1000줄을 붙여넣어요")},
        {"historyRev", [] { return ko.historyRev(1000000); }, s("판 1000000")},
        {"portCardTitle", [] { return ko.portCardTitle(s("Claude Code")); }, s("포트가 닫혀 있어요 · Claude Code")},
        {"cacheWait", [] { return ko.cacheWait(1000); }, s("1000초 뒤에 다시 할 수 있어요.")},
        {"logsPending", [] { return ko.logsPending(2048); }, s("아직 못 올린 기록 2048개 — 서버에 붙으면 올려요")},
        {"statusAiCount", [] { return ko.statusAiCount(1000); }, s("AI 1000")},
    };
    for (const Case &c : plain) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message(), c.expected);
    }
    // Two messages with one wording: a change to either has to be made to both.
    EXPECT_EQ(ko.workTabLeft(7), ko.workMinutes(7));
}

TEST(AppLocalizations, RecoveryFileIsNineLinesEndingInALineFeed)
{
    // The arguments are the account, the time of making and the key, and they land on the third,
    // fourth and sixth lines.
    const QString text = ko.recoveryFileText(s("me@example.com"), s("2026-12-14 15:00"), s("ABCD-EFGH"));
    EXPECT_EQ(text, s("Velmar 터미널 · 복구 키\n"
                      "\n"
                      "계정: me@example.com\n"
                      "만든 때: 2026-12-14 15:00\n"
                      "\n"
                      "ABCD-EFGH\n"
                      "\n"
                      "이 복구 키로만 보관함(호스트 · SSH 키 · 비밀번호 · 작업 기록)을 열 수 있어요.\n"
                      "잃으면 되살릴 수 없어요. 안전한 곳에 보관해 주세요.\n"));
    // The last line ends in a line feed as well, so nine feeds mean nine lines, three of them
    // blank.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 9);
}

TEST(AppLocalizations, SignOutBodyIsThreeLinesWithoutAFinalLineFeed)
{
    // Unlike the recovery file, the text stops without a line feed: two feeds separate three
    // lines. The count appears in the first line only.
    EXPECT_EQ(ko.logoutBody(2), s("· 열린 세션 2개가 닫혀요\n"
                                  "· 이 기기에 둔 보관함 열쇠를 지워요\n"
                                  "· 다시 로그인하면 복구 키를 넣어야 해요"));
}

TEST(AppLocalizations, LookupServesKoreanOnly)
{
    auto catalogue = lookupAppLocalizations(QLocale(QStringLiteral("ko")));
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->localeName(), QStringLiteral("ko"));
    // The region does not matter: ko_KR is served just as plain ko is.
    EXPECT_TRUE(lookupAppLocalizations(QLocale(QStringLiteral("ko_KR"))));

    // Written out instead of EXPECT_THROW because the exception's contents are checked too. FAIL()
    // returns from the test and throws nothing, so the handler below cannot swallow it.
    try {
        (void)lookupAppLocalizations(QLocale(QStringLiteral("en_US")));
        FAIL() << "expected a failure for English";
    } catch (const UnsupportedLocaleError &e) {
        EXPECT_EQ(e.localeName(), QStringLiteral("en_US"));
        // The locale must also be in what(), so that a log showing only the message still tells
        // which one was refused.
        EXPECT_NE(std::string(e.what()).find("en_US"), std::string::npos);
    }

    // The delegate has to agree with the lookup above: Korean with or without a region is
    // accepted, other languages are not.
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("ko"))));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("ko_KR"))));
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("en"))));
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(QLocale(QStringLiteral("ja_JP"))));
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload(AppLocalizationsDelegate{}));
    EXPECT_EQ(AppLocalizationsDelegate::load(QLocale(QStringLiteral("ko")))->cfzTabDns(), QStringLiteral("DNS"));
}

// Every text of the catalogue, one per message: the literal pieces of each method's body joined, as
// they are read in the source (there is one language, so every text is one a Linux screen shows).
std::vector<std::pair<QString, QString>> catalogueTexts()
{
    // C++ cannot list a class's methods at run time, so names and texts are taken from the source
    // file, which must therefore be readable where the test runs.
    const QString text = test::projectSource(QStringLiteral("src/l10n/app_localizations_ko.cpp"));
    // The raw string ends at the first parenthesis followed by a quote, so the pattern itself ends
    // in an escaped opening parenthesis. Only definitions returning QString, written in just this
    // form, start an entry.
    static const QRegularExpression method(QStringLiteral(R"(QString AppLocalizationsKo::(\w+)\()"));
    std::vector<std::pair<QString, qsizetype>> starts;
    QRegularExpressionMatchIterator heads = method.globalMatch(text);
    while (heads.hasNext()) {
        const QRegularExpressionMatch m = heads.next();
        // The offset is the one just past the head's opening parenthesis, where the method's
        // parameters begin.
        starts.emplace_back(m.captured(1), m.capturedEnd());
    }
    std::vector<std::pair<QString, QString>> texts;
    for (size_t i = 0; i < starts.size(); ++i) {
        // A slice runs to the end of the next method's head, or to the end of the file for the
        // last one. The next head falls inside the slice but holds no string literal, so it adds
        // no text. A literal standing between two methods would be counted to the earlier one.
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1].second : text.size();
        texts.emplace_back(starts[i].first, test::literalTexts(text.mid(starts[i].second, end - starts[i].second)).join(QString()));
    }
    return texts;
}

TEST(AppLocalizations, NoTextNamesAnotherPlatformsThings)
{
    const auto texts = catalogueTexts();
    // With an empty list the loop below would pass without having checked a single text.
    ASSERT_GT(texts.size(), 1000u) << "the catalogue's source was not found under VT_TEST_SOURCE_DIR";
    for (const auto &[name, joined] : texts)
        EXPECT_EQ(test::foreignPlatformWords(joined), QStringList()) << name.toStdString() << ": " << joined.toStdString();
    // This machine is "이 기기" wherever a text names it, as the devices panel marks it, and so is a
    // local shell's host name that records carry.
    for (const QString &thisDevice : {ko.paneTitleThisMachine(), ko.pickerThisMachine(), ko.workThisMachine(), ko.logsThisMachine(),
                                      ko.historyThisMachine(), ko.devicesThisDevice(), localHostName()})
        EXPECT_EQ(thisDevice, s("이 기기"));
    // Texts that name keys in the caps' glyphs reach the screen through `platformKeys` (Super,
    // Alt, …) at these messages' callers; the Super note names ⌘ on purpose.
    QStringList withGlyphs;
    // One of these glyphs anywhere in a text is enough to put its message on the list.
    static const QRegularExpression glyph(QStringLiteral("[⌘⌥⌃⇧]"));
    for (const auto &[name, joined] : texts)
        if (joined.contains(glyph))
            withGlyphs << name;
    // Sorting makes the comparison independent of the order of methods in the source. The order is
    // case-sensitive with capitals first, so shortcutTabTurnCtrl comes before shortcutsSuperNote;
    // a new name must be put in at its sorted place.
    withGlyphs.sort();
    // The whole list is compared, so a message that gains its first glyph or loses its last one
    // fails here until the list follows. On gaining one, look at the message's callers as well.
    EXPECT_EQ(withGlyphs, QStringList({s("fieldOptionAsMeta"), s("findPreviousTip"), s("settingsCloseHint"),
                                       s("shortcutScrollback"), s("shortcutTabNumber"), s("shortcutTabTurnCtrl"),
                                       s("shortcutsSuperNote"), s("tabClose"), s("terminalEmptyHint"),
                                       s("topBarToggleSide")}));
    // The texts that say where the window comes back from and what the updater does, as on Linux.
    EXPECT_EQ(ko.closeKeepLine(), s("· 트레이에 남기기 — 창만 닫고 터널링 · 세션은 계속 돌아요. 트레이 아이콘의 메뉴나 앱을 "
                                    "다시 실행해 창을 다시 열어요."));
    EXPECT_EQ(ko.settingsUpdateHint(), s("하루 한 번 저절로 확인해요 — 새 판이 나오면 알려 주고 그 판의 페이지를 열어 "
                                         "줘요. 받거나 까는 건 직접 해요."));
    EXPECT_EQ(ko.settingsNotifyHint(), s("끄면 데스크톱 알림만 안 보내요 — 앱 안의 카드 · 오른쪽 레일 숫자는 그대로예요. "
                                         "설정은 계정에 저장돼 다른 기기에도 따라가요."));
}

TEST(AppLocalizations, OfFindsTheNearestInstalledCatalogue)
{
    QWidget root;
    auto *child = new QWidget(&root);
    // Two levels below the root, so that the lookup has to climb past a widget with no catalogue
    // of its own. Each widget is owned by its parent and goes with the root.
    auto *grandChild = new QWidget(child);
    // Must run before anything is installed: without a catalogue on the way up, the lookup throws
    // instead of falling back to a default.
    EXPECT_THROW(AppLocalizations::of(grandChild), std::logic_error);

    AppLocalizations::install(&root, &ko);
    // Addresses are compared because both catalogues would give equal texts. This also shows that
    // the installed object itself is handed out, not a copy.
    EXPECT_EQ(&AppLocalizations::of(grandChild), &ko);

    const AppLocalizationsKo inner;
    // Installing on the child shadows the root's catalogue for what lies below the child, while
    // the root keeps its own.
    AppLocalizations::install(child, &inner);
    EXPECT_EQ(&AppLocalizations::of(grandChild), &inner);
    EXPECT_EQ(&AppLocalizations::of(&root), &ko);
}

} // namespace
} // namespace vt
