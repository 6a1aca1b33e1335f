/*
 * Pins the text form of a saved tab: encoding a tree of splits and leaves must give one exact JSON
 * string, and decoding that string must restore an equal tab. Decoding is also held to the looser
 * shapes it accepts, a bare root node and a whole-number ratio, and to texts it must refuse with a
 * JsonReadError.
 */
#include "domain/models/saved_tab.h"

#include <gtest/gtest.h>

namespace vt::saved_tab_test {
namespace {

TEST(SavedTab, EncodesInKeyOrderAndReadsBack)
{
    // A split nested in the second place, one leaf with a host and two without make the exact text
    // below cover recursion, the null host_id and the key order at each level.
    const SavedTab tab{
        PaneLayout::split(SplitAxis::right, 0.3, PaneLayout::leaf(std::nullopt),
                          PaneLayout::split(SplitAxis::down, 0.5,
                                            PaneLayout::leaf(QStringLiteral("h1")), PaneLayout::leaf(std::nullopt))),
                          QStringLiteral("db")};
    const QString text = tab.encode();
    EXPECT_EQ(text, QStringLiteral(R"({"name":"db","root":{"kind":"split","axis":"right","ratio":0.3,)"
                                   R"("first":{"kind":"leaf","host_id":null},"second":{"kind":"split","axis":"down",)"
                                   R"("ratio":0.5,"first":{"kind":"leaf","host_id":"h1"},)"
                                   R"("second":{"kind":"leaf","host_id":null}}}})"));
    EXPECT_EQ(SavedTab::decode(text), tab);
}

TEST(SavedTab, ReadsBareNodesAndIntegerRatios)
{
    // No name/root wrapper here: the node itself becomes the root and the tab reads as unnamed.
    const SavedTab bare = SavedTab::decode(QStringLiteral(R"({"kind":"leaf","host_id":null})"));
    EXPECT_EQ(bare, (SavedTab{PaneLayout::leaf(std::nullopt), std::nullopt}));

    const SavedTab whole = SavedTab::decode(QStringLiteral(
        R"({"name":null,"root":{"kind":"split","axis":"down","ratio":1,"first":{"kind":"leaf","host_id":null},)"
        R"("second":{"kind":"leaf","host_id":"x"}}})"));
    // std::get throws if the root did not read as a split, which fails the test. The JSON integer
    // 1 has to arrive as the double 1.0 instead of being refused for its type.
    const auto &split = std::get<SplitLayout>(whole.root.node);
    EXPECT_EQ(split.ratio, 1.0);
    EXPECT_EQ(split.axis, SplitAxis::down);
}

TEST(SavedTab, UnreadableTextsAreReadErrors)
{
    struct Case {
        const char *text;
        const char *message; // empty: any message
    };
    const Case cases[] = {
        {R"({"kind":"tab"})", "모르는 탭 자리 종류: tab"},
        {R"({"name":"x","root":{}})", "모르는 탭 자리 종류: "},
        {"not json", ""},
        {R"([1])", ""},
        {R"({"kind":"split","axis":"left","ratio":0.5,"first":{"kind":"leaf"},"second":{"kind":"leaf"}})", ""},
        {R"({"kind":"split","axis":"right","ratio":"half","first":{"kind":"leaf"},"second":{"kind":"leaf"}})", ""},
        {R"({"kind":"split","axis":"right","ratio":0.5,"first":{"kind":"leaf"}})", ""},
        {R"({"kind":"leaf","host_id":7})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            SavedTab::decode(QString::fromUtf8(c.text));
            // Non-fatal, so the remaining cases still run. An exception of another type is not
            // caught here and would end the loop.
            ADD_FAILURE() << "read without error";
        } catch (const JsonReadError &e) {
            if (*c.message) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            }
        }
    }
}

} // namespace
} // namespace vt::saved_tab_test
