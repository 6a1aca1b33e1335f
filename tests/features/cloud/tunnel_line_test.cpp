// The tunnel and connector lines over a real tunnel service: its state as it changes, and the
// connector program found, without a version file, and missing.
#include "features/cloud/tunnel_line.h"

#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "cloud_screens_fixture.h"
#include "data/local/sql_tunnel_store.h"
#include "data/remote/cloudflare_client.h"
#include "data/secure/secret_service_tunnel_token_store.h"
#include "features/cloud/cloud_views.h"
#include "features/cloud/rich_line.h"
#include "platform/system/bundled_cloudflared.h"
#include "ui/kit/styled_text.h"

#include <QDir>
#include <QFile>

namespace vt::tunnel_line_test {
namespace {

// The Korean texts below are compared with widget strings, so the literals are decoded as UTF-8
// explicitly.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A test calls build() first and show() second: the lines are constructed from `services`, which
// must already hold the tunnel. TearDown takes the same path backwards, widgets before tunnel.
class TunnelLineTest : public test::CloudScreensTest
{
protected:
    // A tunnel whose connector program is in `programDir` (none there: missing).
    void build(const QString &programDir)
    {
        // The tunnel at the end is handed these objects dereferenced, so they have to exist before
        // it is made.
        cloudflared = std::make_unique<BundledCloudflared>(scratch.filePath(s("cloudflared.pid")), programDir);
        connection = std::make_unique<CloudflareConnection>(*app->items, cloudflare, clock);
        store = std::make_unique<SqlTunnelStore>(*app->foundation.database);
        tokens = std::make_unique<SecretServiceTunnelTokenStore>(*app->storage);
        tunnel = std::make_unique<ThisMachineTunnel>(
            [] { return std::optional<QString>(test::kAppAccount); }, cloudflare, *cloudflared, *connection,
            []() -> QCoro::Task<QString> { co_return QString(); }, s("dev box"), *store, *tokens, clock);
        // Services gets a raw pointer while the unique_ptr keeps ownership, so the lines that look
        // the tunnel up have to go before it does.
        services.provide<ThisMachineTunnel>(s("ThisMachineTunnel"), tunnel.get(), ProvisionForm::changeNotifying);
    }
    void TearDown() override
    {
        // The QPointer is null if a test stopped before show(), and deleting null does nothing.
        delete lines;
        // Queued events get their turn while the tunnel and the connection still exist.
        test::drainEvents();
        tunnel.reset();
        connection.reset();
        test::CloudScreensTest::TearDown();
    }
    // Both lines in a sunken box on the window.
    void show()
    {
        // Of the 600 pixels, the two 24 pixel margins leave 552, so lines of 520 fit with 32 to
        // spare for the box's own padding.
        window = std::make_unique<test::ThemedHost>(Brightness::light, QSize(600, 180));
        auto *tunnelLine = new TunnelLine(services, window->catalogue);
        auto *connector = new CloudflaredLine(services, window->catalogue);
        lines = new SunkenBox({tunnelLine, connector});
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(lines);
        column->addStretch(1);
        // The box stacks its lines left-aligned at their own width; these two take the row.
        for (QWidget *w : {static_cast<QWidget *>(tunnelLine), static_cast<QWidget *>(connector)})
            w->setMinimumWidth(520);
        window->show();
        settle();
    }
    // Needs show() first, since `lines` is null until then.
    QString tunnelText() const { return lines->findChild<TunnelLine *>()->text(); }

    QTemporaryDir scratch;
    CloudflareClient cloudflare{QUrl(s("http://127.0.0.1:9/client/v4"))};
    std::unique_ptr<BundledCloudflared> cloudflared;
    std::unique_ptr<CloudflareConnection> connection;
    std::unique_ptr<SqlTunnelStore> store;
    std::unique_ptr<SecretServiceTunnelTokenStore> tokens;
    std::unique_ptr<ThisMachineTunnel> tunnel;
    // The window owns the box through its layout; the QPointer turns null whichever side deletes
    // it first.
    QPointer<SunkenBox> lines;
};

TEST_F(TunnelLineTest, ProgramWithoutVersionFileAndTheStateAsItChanges)
{
    const QString bin = scratch.filePath(s("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile program(bin + s("/cloudflared"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 0\n");
    // Closing writes the buffered script to disk before the lookup can see it.
    program.close();
    // QFile creates files without the execute bit, so the owner gets it here.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    build(bin);
    show();
    EXPECT_EQ(tunnelText(), s("아직 없어요 — 터널링을 처음 켜면 만들어요."));
    auto *connector = lines->findChild<CloudflaredLine *>();
    // The directory holds nothing but the script, so no version is known and "?" takes its place.
    EXPECT_EQ(connector->versionLine()->text(), s("앱에 들어 있어요 · cloudflared ?"));
    EXPECT_FALSE(connector->missingNote());

    // Without a Cloudflare link the tunnel cannot start; the line follows.
    test::await(tunnel->start());
    settle();
    ASSERT_EQ(tunnel->state(), TunnelState::failed);
    // The expected text is worked out from the tunnel's own problem, so this checks that the line
    // follows the tunnel, not the wording.
    EXPECT_EQ(tunnelText(), tunnelProblemText(catalogue, tunnel->problem()));
    test::saveSnapshot(&window->window, s("tunnel_lines_light"), window->window.size());
}

TEST_F(TunnelLineTest, MissingProgramShowsTheErrorNote)
{
    // This directory is not created, so the lookup has nothing to find.
    build(scratch.filePath(s("empty")));
    show();
    auto *connector = lines->findChild<CloudflaredLine *>();
    EXPECT_FALSE(connector->versionLine()->isVisible());
    // Fatal on failure, because the checks after it dereference the note.
    ASSERT_TRUE(connector->missingNote());
    EXPECT_EQ(connector->missingNote()->kind(), TermNoteKind::error);
    EXPECT_EQ(connector->missingNote()->line()->shownText(),
              s("앱 안에서 터널 프로그램(cloudflared)을 찾지 못했어요 — 앱을 다시 설치하거나 업데이트해 주세요."));
    test::saveSnapshot(&window->window, s("tunnel_lines_missing_light"), window->window.size());
}

} // namespace
} // namespace vt::tunnel_line_test
