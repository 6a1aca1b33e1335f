// The cloud page's paths, the "**" bold lines and the tunnel texts.
#include "../../ui/kit_fixture.h"
#include "features/cloud/cloud_tab.h"
#include "features/cloud/rich_line.h"
#include "features/cloud/tunnel_line.h"
#include "l10n/app_localizations_ko.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vt::cloud_views_test {
namespace {

// Checks three pieces of the cloud page without AWS or a network: the query values and addresses
// of its tabs, the splitting of "**" text into bold and plain runs, and the sentence shown for a
// tunnel's state and problem. Most checks are tables run in a loop, with a trace naming the
// failing case. Only the bold line needs a widget in a themed window, because its weights and
// wrapped height exist only there. The helper reads literals as UTF-8, which the Korean texts
// need.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(CloudTab, QueryValuesAndPaths)
{
    // Matching is exact: neither case nor surrounding spaces are forgiven, and an empty value
    // gives no tab, just as an absent one does.
    const struct {
        std::optional<QString> query;
        std::optional<CloudTab::Value> tab;
    } cases[] = {
        {s("ec2"), CloudTab::ec2},       {s("cloudflare"), CloudTab::cloudflare},
        {s("tunnel"), CloudTab::tunnel}, {s("accounts"), CloudTab::accounts},
        {s("Accounts"), std::nullopt},   {s(""), std::nullopt},
        {s(" ec2"), std::nullopt},       {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.value_or(s("<none>")).toStdString());
        const std::optional<CloudTab> tab = CloudTab::fromQuery(c.query);
        // A fatal check, so a mismatch ends the test before the lines below dereference either
        // optional.
        ASSERT_EQ(tab.has_value(), c.tab.has_value());
        if (tab) {
            EXPECT_EQ(CloudTab::Value(*tab), *c.tab);
        }
    }
    EXPECT_EQ(CloudTab::addCloudflarePath, s("/cloud?tab=accounts&add=cloudflare"));
    // The zone id is percent-encoded as one query value. A raw "&" would start another parameter
    // and a raw "#" would cut the rest off as a fragment, so "a b&c" becomes "a%20b%26c".
    EXPECT_EQ(CloudTab::zonePath(s("a b&c")), s("/cloud?tab=cloudflare&zone=a%20b%26c"));
    EXPECT_EQ(CloudTab::zonePath(s("z=1#x")), s("/cloud?tab=cloudflare&zone=z%3D1%23x"));
}

TEST(RichLine, MarkersSplitTheTextIntoBoldPieces)
{
    using P = RichLine::Piece;
    // Pieces alternate, starting plain, so n markers give n + 1 pieces and the odd positions are
    // bold. Empty pieces are kept to hold that alternation: "**굵게**" has two markers and gives
    // empty, bold, empty. A marker left open makes the rest bold.
    const struct {
        const char *text;
        QList<P> pieces;
    } cases[] = {
        {"plain", {{s("plain"), false}}},
        {"a**b**c", {{s("a"), false}, {s("b"), true}, {s("c"), false}}},
        {"a**b", {{s("a"), false}, {s("b"), true}}},
        {"a****b", {{s("a"), false}, {s(""), true}, {s("b"), false}}},
        {"**굵게**", {{s(""), false}, {s("굵게"), true}, {s(""), false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RichLine::pieces(s(c.text)), c.pieces);
    }

    test::ThemedHost host;
    auto *line = new RichLine(s("a**b**c"), &host.window);
    EXPECT_EQ(line->shownText(), s("abc"));
    // Positions count the shown text without its markers, so index 1 is the "b" of "abc".
    EXPECT_EQ((QList<int>{line->weightAt(0), line->weightAt(1), line->weightAt(2)}), (QList<int>{400, 700, 400}));
    line->setText(s("a**b"));
    EXPECT_EQ((QList<int>{line->weightAt(0), line->weightAt(1)}), (QList<int>{400, 700}));

    // Narrower than its text inside a column, it gets the height of every line it wraps to.
    auto *box = new QWidget(&host.window);
    auto *column = new QVBoxLayout(box);
    auto *wrapped = new RichLine(s("가나다 라마바 사아자 **차카타** 파하 가나다 라마바 사아자 차카타 파하"), box);
    column->addWidget(wrapped);
    column->addStretch(1);
    box->resize(120, 400);
    host.show();
    test::drainEvents();
    // Height of a single line, measured on a short text so that the check doesn't depend on the
    // machine's font size.
    const int oneLine = RichLine(s("가")).sizeHint().height();
    EXPECT_GE(wrapped->height(), 3 * oneLine);
    EXPECT_EQ(wrapped->height(), wrapped->heightForWidth(wrapped->width()));
}

TEST(TunnelLine, TextsOfEveryStateAndProblem)
{
    const AppLocalizationsKo ko;
    // Only the record's name reaches the texts; a connected state without a record leaves it
    // empty, hence the row starting with " · ".
    const TunnelRecord record{s("cf1"), s("t1"), s("velmar-term-dev"), Instant()};
    const struct {
        TunnelState state;
        bool withRecord;
        std::optional<TunnelProblem> problem;
        const char *text;
    } cases[] = {
        {TunnelState::idle, false, std::nullopt, "아직 없어요 — 터널링을 처음 켜면 만들어요."},
        {TunnelState::idle, true, std::nullopt, "velmar-term-dev · 쉬는 중 (켜진 터널링이 없어요)"},
        {TunnelState::preparing, false, std::nullopt, "Cloudflare 에 이 기기 연결을 만드는 중…"},
        {TunnelState::starting, true, std::nullopt, "켜는 중…"},
        {TunnelState::connected, false, std::nullopt, " · 연결됨 (Cloudflare 연결 2)"},
        {TunnelState::connected, true, std::nullopt, "velmar-term-dev · 연결됨 (Cloudflare 연결 2)"},
        {TunnelState::reconnecting, true, std::nullopt, "끊겨서 다시 붙는 중…"},
        {TunnelState::failed, true, std::nullopt, "Cloudflare 에 연결되지 않았어요."},
        {TunnelState::failed, true, TunnelProblem::notConnected, "Cloudflare 에 연결되지 않았어요."},
        {TunnelState::failed, true, TunnelProblem::noBinary,
         "앱 안에서 터널 프로그램(cloudflared)을 찾지 못했어요 — 앱을 다시 설치하거나 업데이트해 주세요."},
        {TunnelState::failed, true, TunnelProblem::unauthorized, "토큰이 맞지 않아요 — 토큰을 다시 넣어 주세요."},
        // The guide's step checks seven permissions, so the text points there.
        {TunnelState::failed, true, TunnelProblem::forbidden,
         "토큰에 Cloudflare Tunnel · Edit 권한이 없어요 — 「4. 권한 일곱 줄 넣기」를 봐 주세요."},
        {TunnelState::failed, true, TunnelProblem::offline, "Cloudflare 에 닿지 않아요 — 인터넷 연결을 확인해 주세요."},
        {TunnelState::failed, true, TunnelProblem::other, "Cloudflare 가 지금 답하지 않아요 — 잠시 뒤 다시 해 볼게요."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The 2 is the connection count, which shows up only in the connected texts.
        EXPECT_EQ(tunnelStateText(ko, c.state, c.withRecord ? std::optional(record) : std::nullopt, 2, c.problem),
                  s(c.text));
    }
}

} // namespace
} // namespace vt::cloud_views_test
