#include "app/main/composition_root.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "support/async.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(CompositionRoot, BuildsInOrderAndShowsTheRootViewLast)
{
    Engine engine;
    CompositionRoot root(engine);
    test::await(root.start());
    ASSERT_TRUE(root.isStarted());
    const QStringList expected{QStringLiteral("hostName"), QStringLiteral("supportDir"), QStringLiteral("LocalDatabase"),
                               QStringLiteral("AppSettings"), QStringLiteral("VelmarTermApp")};
    EXPECT_EQ(root.trace(), expected);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
}

} // namespace
} // namespace vt
