/*
 * Sends move, leave and drop calls from the native side of the drop channel and checks the drag
 * events that RunnerFileDrops emits for them. The fixture collects the events in order, and its
 * send waits for the answer, so an event is already stored when the next line runs. Calls with
 * wrongly typed arguments fail on their own and emit nothing.
 */
#include "platform/runner/runner_file_drops.h"

#include "engine/channel_names.h"
#include "engine/method_channel.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

struct DropFixture {
    // Declared first because the channel and the adapter are built with its address; it is also
    // destroyed after them.
    BinaryMessenger messenger;
    MethodChannel runner{&messenger, channels::drop, ChannelSide::native};
    RunnerFileDrops drops{&messenger};
    std::vector<FileDragEventPtr> events;

    DropFixture()
    {
        QObject::connect(&drops, &FileDrops::events, [this](FileDragEventPtr e) { events.push_back(std::move(e)); });
    }
    // A refusal by the adapter comes back through the await as a ChannelError, which is what the
    // tests of bad arguments catch.
    QVariant send(const QString &method, const QVariant &args = {})
    {
        return test::await(runner.invokeMethod(method, args));
    }
};

TEST(RunnerFileDrops, TurnsRunnerCallsIntoDragEvents)
{
    DropFixture f;
    // Coordinates may be whole numbers or fractions: the integer 20 arrives as 20.0.
    f.send(QStringLiteral("move"), QVariantMap{{QStringLiteral("x"), 10.5}, {QStringLiteral("y"), 20}});
    f.send(QStringLiteral("move")); // no coordinates: (0, 0)
    f.send(QStringLiteral("leave"));
    f.send(QStringLiteral("drop"), QVariantMap{{QStringLiteral("x"), 3},
                              {QStringLiteral("y"), 4.25},
                               {QStringLiteral("paths"),
                                               QStringList{QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}}});
    // A drop without paths is still a drop, with an empty list, unlike one whose paths have the
    // wrong type.
    f.send(QStringLiteral("drop"), QVariantMap{{QStringLiteral("x"), 1}});
    f.send(QStringLiteral("leave"));
    EXPECT_TRUE(f.send(QStringLiteral("hover"), 5).isNull()); // unknown: no event, empty answer

    // Seven calls give six events, since "hover" adds none.
    ASSERT_EQ(f.events.size(), 6u);
    const auto *move = f.events[0]->as<FileDragMove>();
    ASSERT_TRUE(move);
    EXPECT_DOUBLE_EQ(move->x, 10.5);
    EXPECT_DOUBLE_EQ(move->y, 20.0);
    const auto *origin = f.events[1]->as<FileDragMove>();
    ASSERT_TRUE(origin);
    EXPECT_DOUBLE_EQ(origin->x, 0.0);
    EXPECT_DOUBLE_EQ(origin->y, 0.0);
    EXPECT_EQ(f.events[2], FileDragLeave::instance());
    const auto *dropped = f.events[3]->as<FileDropped>();
    ASSERT_TRUE(dropped);
    EXPECT_DOUBLE_EQ(dropped->x, 3.0);
    EXPECT_DOUBLE_EQ(dropped->y, 4.25);
    EXPECT_EQ(dropped->paths, (QStringList{QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c")}));
    const auto *noPaths = f.events[4]->as<FileDropped>();
    ASSERT_TRUE(noPaths);
    EXPECT_TRUE(noPaths->paths.isEmpty());
    EXPECT_EQ(f.events[5].get(), f.events[2].get()) << "every leave is the one shared instance";
}

TEST(RunnerFileDrops, AnotherShapeFailsThatOneCallOnly)
{
    DropFixture f;
    // Nothing is converted to make it fit: the text "10" is no coordinate, one number in the list
    // rejects the whole drop, and a single text does not count as a list of one.
    const QList<QPair<QString, QVariantMap>> bad{
        {QStringLiteral("move"), {{QStringLiteral("x"), QStringLiteral("10")}}},
                        {QStringLiteral("drop"), {{QStringLiteral("paths"), QVariantList{QStringLiteral("/a"), 7}}}},
                                        {QStringLiteral("drop"), {{QStringLiteral("paths"), QStringLiteral("/a")}}},
                                        };
    for (const auto &[method, args] : bad) {
        SCOPED_TRACE(method.toStdString());
        EXPECT_THROW(f.send(method, args), ChannelError);
    }
    EXPECT_TRUE(f.events.empty());
    // A good call after the bad ones must work, which shows that a refusal leaves no state behind.
    f.send(QStringLiteral("move"), QVariantMap{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}});
    EXPECT_EQ(f.events.size(), 1u);
}

} // namespace
} // namespace vt
