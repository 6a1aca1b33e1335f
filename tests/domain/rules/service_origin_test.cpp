#include "domain/rules/service_origin.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(ServiceOrigin, HttpsEverywhereAndPlainHttpOnlyOnLoopback)
{
    struct Case {
        const char *origin;
        bool allowed;
    };
    const Case cases[] = {
        {"https://account.velmar.app", true},
        {"https://account.velmar.app:8443", true},
        {"HTTPS://Account.Velmar.App", true},
        {"http://127.0.0.1:8765", true},
        {"http://[::1]:8765", true},
        {"http://localhost:8765", true},
        {"http://LOCALHOST", true},
        {"http://example.invalid", false},
        {"http://192.168.0.10:8765", false},
        {"http://127.0.0.2:8765", false},
        {"http://localhost.example.invalid", false},
        {"http://127.0.0.1@example.invalid", false},
        {"ftp://127.0.0.1", false},
        {"ws://localhost", false},
        {"https://", false},
        {"127.0.0.1:8765", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.origin);
        const std::optional<QString> problem =
            originProblem(QStringLiteral("VT_AUTH_ORIGIN"), QUrl(QString::fromLatin1(c.origin)));
        EXPECT_EQ(!problem, c.allowed);
        if (problem) {
            EXPECT_TRUE(problem->startsWith(QStringLiteral("VT_AUTH_ORIGIN must be an https origin")))
                        << problem->toStdString();
        }
    }
}

TEST(ServiceOrigin, TheFirstRefusedSettingIsNamed)
{
    const QUrl local(QStringLiteral("http://127.0.0.1:8765"));
    const QUrl remote(QStringLiteral("http://example.invalid"));
    EXPECT_NO_THROW(requireSecureOrigins(local, QUrl(QStringLiteral("https://auth.example")), local));
    try {
        requireSecureOrigins(local, remote, remote);
        FAIL() << "accepted";
    } catch (const InsecureOriginError &e) {
        EXPECT_EQ(
            QString::fromUtf8(e.what()),
            QStringLiteral("VT_AUTH_ORIGIN must be an https origin (plain http only on 127.0.0.1, ::1 or localhost), "
                                 "not \"http://example.invalid\""));
    }
    EXPECT_THROW(requireSecureOrigins(local, local, remote), InsecureOriginError);
}

} // namespace
} // namespace vt
