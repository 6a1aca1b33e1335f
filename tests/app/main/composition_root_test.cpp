#include "app/main/composition_root.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "data/remote/velmar_api_client.h"
#include "domain/models/api_failure.h"
#include "support/async.h"
#include "support/local_account_service.h"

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
    const QStringList expected{QStringLiteral("SessionStore"), QStringLiteral("OAuthLogin"), QStringLiteral("hostName"),
                               QStringLiteral("VelmarApiClient"), QStringLiteral("supportDir"), QStringLiteral("VelmarTermApp")};
    EXPECT_EQ(root.trace(), expected);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
}

TEST(CompositionRoot, PointsTheAccountClientAtTheGivenOrigins)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    const QUrl origin(QString::fromStdString(service.origin()));
    Engine engine;
    CompositionRoot root(engine, ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
    test::await(root.start());
    ASSERT_NE(root.apiClient(), nullptr);
    EXPECT_EQ(root.apiClient()->requestUrl(QStringLiteral("/bootstrap")).toString(), origin.toString() + QStringLiteral("/api/bootstrap"));
    // Nobody is signed in yet: an authorised call is refused before anything is sent.
    EXPECT_THROW(test::await(root.apiClient()->member("GET", QStringLiteral("/bootstrap"))), ApiFailure);
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
} // namespace vt
