/*
 * Chooses the text for a caught exception by rethrowing it and letting the handler that matches
 * its type pick the words.
 */
#include "features/auth/failure_text.h"

#include "domain/models/api_failure.h"
#include "domain/models/sign_in_cancelled.h"
#include "l10n/app_localizations.h"

namespace vt {

namespace {

// A message ends as a sentence: a final ".", "!", "?" or "。" is kept, otherwise "." is added.
QString asSentence(const QString &message)
{
    if (!message.isEmpty()) {
        const QChar last = message.back();
        if (last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?') || last == QChar(0x3002))
            return message;
    }
    return message + QLatin1Char('.');
}

} // namespace

QString failureText(const AppLocalizations &l10n, std::exception_ptr failure)
{
    // Rethrowing a null pointer is undefined behaviour, so null is answered first, with the same
    // text as an unknown type.
    if (!failure)
        return l10n.authFailed(QStringLiteral("?"));
    try {
        std::rethrow_exception(failure);
    } catch (const ApiOffline &) {
        return l10n.authOffline();
    } catch (const SignInCancelled &cancelled) {
        return cancelled.timedOut ? l10n.authTimedOut() : l10n.authCancelled();
    } catch (const ApiFailure &f) {
        // With a hint the two are joined: "Denied" and "Ask an admin" give "Denied. Ask an admin".
        // Without one the message is returned unchanged, with no full stop added. A missing or
        // empty message falls through to the error code.
        if (f.message && !f.message->isEmpty()) {
            if (f.hint && !f.hint->isEmpty())
                return asSentence(*f.message) + QLatin1Char(' ') + *f.hint;
            return *f.message;
        }
        return l10n.authFailed(f.error);
    } catch (...) {
        return l10n.authFailed(QStringLiteral("?"));
    }
}

} // namespace vt
