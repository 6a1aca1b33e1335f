/*
 * Checks the one-sentence Korean text shown for a failure, using a table of exceptions and the
 * exact sentence each must give. The cases cover being offline, an abandoned sign-in, service
 * failures with and without message or hint, and exceptions of no expected kind.
 */
#include "features/auth/failure_text.h"

#include "domain/models/api_failure.h"
#include "domain/models/json.h"
#include "domain/models/sign_in_cancelled.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(FailureText, EachFailureReadsAsOneKoreanSentence)
{
    // Fixed to Korean, so the expected sentences do not depend on the machine's locale.
    const auto ko = lookupAppLocalizations(QLocale(QLocale::Korean));
    // Typed as an optional so that a missing hint can be told apart from the empty one in the case
    // before it.
    const std::optional<QString> none;
    // An exception_ptr can hold any thrown type, so one column fits them all, even the plain int
    // 42. A message and hint are joined by a space, with a full stop added when the message lacks
    // a final mark: "금고가 이미 있어요" gains one, "안 돼요!" does not. An empty message falls back to the
    // code and drops the hint; without a code, a question mark stands in.
    struct Case {
        const char *name;
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {"offline", std::make_exception_ptr(ApiOffline(s("connection refused"))),
         s("Velmar 서버에 닿지 않아요. 망 연결을 확인하고 다시 해 주세요.")},
        {"timed out", std::make_exception_ptr(SignInCancelled(true)),
         s("브라우저 로그인을 너무 오래 기다렸어요. 다시 해 주세요.")},
        {"cancelled", std::make_exception_ptr(SignInCancelled(false)), s("로그인을 그만뒀어요.")},
        {"message without final mark and a hint",
         std::make_exception_ptr(
             ApiFailure(409, s("VAULT_EXISTS"), s("금고가 이미 있어요"), s("다른 기기에서 여세요."))),
         s("금고가 이미 있어요. 다른 기기에서 여세요.")},
        {"message ending in ! keeps it", std::make_exception_ptr(ApiFailure(400, s("X"), s("안 돼요!"), s("힌트"))),
         s("안 돼요! 힌트")},
        {"message ending in ?", std::make_exception_ptr(ApiFailure(400, s("X"), s("정말요?"), s("힌트"))),
         s("정말요? 힌트")},
        {"message ending in 。", std::make_exception_ptr(ApiFailure(400, s("X"), s("끝났어요。"), s("힌트"))),
         s("끝났어요。 힌트")},
        {"message with an empty hint is unchanged",
         std::make_exception_ptr(ApiFailure(400, s("X"), s("그대로"), s(""))), s("그대로")},
        {"message without a hint is unchanged", std::make_exception_ptr(ApiFailure(400, s("X"), s("그대로"), none)),
         s("그대로")},
        {"code only", std::make_exception_ptr(ApiFailure(400, s("OAUTH_ISSUER_MISMATCH"))),
         s("잠시 뒤에 다시 해 주세요. (OAUTH_ISSUER_MISMATCH)")},
        {"empty message counts as none", std::make_exception_ptr(ApiFailure(502, s("HTTP_502"), s(""), s("힌트"))),
         s("잠시 뒤에 다시 해 주세요. (HTTP_502)")},
        {"anything else", std::make_exception_ptr(JsonReadError(s("account: not an object"))),
         s("잠시 뒤에 다시 해 주세요. (?)")},
        {"not even an exception", std::make_exception_ptr(42), s("잠시 뒤에 다시 해 주세요. (?)")},
    };
    for (const Case &c : cases) {
        // Names the row in the output, since every row fails at the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText(*ko, c.failure), c.text);
    }
}

} // namespace
} // namespace vt
