#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace vt {

// What an exit handler answers: the app may end, or it stays.
enum class ExitAnswer { exit, cancel };

// The toolkit's exit hook: every request to end the app (the application menu's quit item, the
// window's quit call, ⌘Q) first asks the newest registered handler, asynchronously, and the app
// ends only on `exit`; with no handler it ends unasked. A handler that fails counts as `exit`, so a
// broken guard never keeps the app from quitting. UI thread only.
class AppExitHook
{
public:
    using Handler = std::function<QCoro::Task<ExitAnswer>()>;

    virtual ~AppExitHook() = default;
    // Registers `handler` above the others; returns its id for `removeExitHandler`.
    virtual int addExitHandler(Handler handler) = 0;
    // Unknown ids are ignored; the handler below becomes the one asked.
    virtual void removeExitHandler(int id) = 0;

    // The desktop session is ending (a logout): may the app end with it? Asked of the newest
    // registered consent, which may ask the person but ends nothing: the ending follows unasked
    // when the session ends, or never when the logout is called off. None registered: yes. A hook
    // that never hears of logouts keeps these as they are.
    using Consent = std::function<QCoro::Task<bool>()>;
    virtual int addEndingConsent(Consent) { return 0; }
    virtual void removeEndingConsent(int) {}
};

} // namespace vt
