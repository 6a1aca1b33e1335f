#include "domain/rules/log_words.h"

#include "domain/rules/output_batch.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(LogWordsTest, WordsOfTexts)
{
    const QString seventy(70, QLatin1Char('x'));
    struct Case {
        const char *name;
        std::vector<std::optional<QString>> texts;
        int max;
        QStringList words;
    } cases[] = {
        {"separators and repeats",
         {QStringLiteral("Deploy api-server: OK,, deploy")}, 200,
          {QStringLiteral("deploy"), QStringLiteral("api"), QStringLiteral("server"), QStringLiteral("ok")}},
           {"empty, absent, blanks", {QString(), std::nullopt, QStringLiteral("   ")}, 200, {}},
            {"cut to 64", {seventy}, 200, {QString(64, QLatin1Char('x'))}},
            {"one set across texts",
             {QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("A!")}, 200, {QStringLiteral("a")}},
              {"max",
               {QStringLiteral("one two three")}, 2, {QStringLiteral("one"), QStringLiteral("two")}},
                {"letters and numbers of any script",
                 {QStringLiteral("서버 재시작_v2 ½")}, 200,
                  {QStringLiteral("서버"), QStringLiteral("재시작"), QStringLiteral("v2"), QStringLiteral("½")}},
                 };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logWords(c.texts, c.max), c.words);
    }
}

std::vector<SessionChunk> chunksOf(int count, qsizetype textLength)
{
    std::vector<SessionChunk> chunks;
    for (int i = 0; i < count; ++i)
        chunks.emplace_back(QStringLiteral("s"), OutputChunk{i, QString(textLength, QLatin1Char('A'))});
    return chunks;
}

TEST(OutputBatchTest, SplitsByCountAndEstimatedSize)
{
    struct Case {
        const char *name;
        std::vector<SessionChunk> chunks;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"none", {}, {}},
        {"450 small", chunksOf(450, 8), {200, 200, 50}},
        {"2 MiB texts weigh 1.5 MiB", chunksOf(3, 2 * 1024 * 1024), {2, 1}},
        {"oversized alone", chunksOf(2, 5 * 1024 * 1024), {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto batches = OutputBatch::split(c.chunks);
        std::vector<std::size_t> sizes;
        std::int64_t next = 0;
        for (const auto &batch : batches) {
            sizes.push_back(batch.size());
            for (const auto &chunk : batch)
                EXPECT_EQ(chunk.second.idx, next++);
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

} // namespace
} // namespace vt
