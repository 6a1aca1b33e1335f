#include "engine/engine.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStackedLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace vt {

Q_LOGGING_CATEGORY(lcEngineExit, "vt.engine.exit")

namespace {

QCoro::Task<ExitAnswer> askHandler(AppExitHook::Handler handler)
{
    try {
        QCoro::Task<ExitAnswer> asking = handler();
        const ExitAnswer answer = co_await asking;
        co_return answer;
    } catch (const std::exception &e) {
        qCWarning(lcEngineExit).noquote() << QStringLiteral("종료 확인 실패: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcEngineExit).noquote() << QStringLiteral("종료 확인 실패");
    }
    // A broken handler never keeps the app from ending.
    co_return ExitAnswer::exit;
}

} // namespace

EngineView::EngineView(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("engineView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void EngineView::setRoot(QWidget *root)
{
    if (m_root == root)
        return;
    if (m_root) {
        m_layout->removeWidget(m_root);
        m_root->deleteLater();
    }
    m_root = root;
    if (root) {
        m_layout->addWidget(root);
        m_layout->setCurrentWidget(root);
    }
}

Engine::Engine(QObject *parent)
    : QObject(parent)
    , m_messenger(new BinaryMessenger(this))
    , m_view(new EngineView)
{
}

Engine::~Engine()
{
    // What the app built inside the engine (its composition root) reaches the exit handlers and
    // the messenger as it goes: it goes first, newest first, while both still exist. Left to
    // QObject's own teardown it would run after this object's members are gone.
    std::vector<QPointer<QObject>> owned;
    for (QObject *child : children())
        owned.emplace_back(child);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (*it && *it != m_messenger)
            delete it->data();
    }
    // The view belongs to the window once placed there; delete it only if nobody took it.
    if (m_view && !m_view->parent())
        delete m_view;
}

int Engine::addExitHandler(Handler handler)
{
    const int id = m_nextExitHandler++;
    m_exitHandlers.emplace_back(id, std::move(handler));
    return id;
}

void Engine::removeExitHandler(int id)
{
    std::erase_if(m_exitHandlers, [id](const auto &entry) { return entry.first == id; });
}

QCoro::Task<ExitAnswer> Engine::requestExit()
{
    if (m_exitHandlers.empty())
        return []() -> QCoro::Task<ExitAnswer> { co_return ExitAnswer::exit; }();
    // A copy: the handler may unregister itself while it asks.
    return askHandler(m_exitHandlers.back().second);
}

int Engine::addEndingConsent(Consent consent)
{
    const int id = m_nextExitHandler++;
    m_consents.emplace_back(id, std::move(consent));
    return id;
}

void Engine::removeEndingConsent(int id)
{
    std::erase_if(m_consents, [id](const auto &entry) { return entry.first == id; });
}

QCoro::Task<bool> Engine::requestEndingConsent()
{
    if (m_consents.empty())
        co_return true;
    // A copy: the consent may unregister itself while it asks.
    const Consent consent = m_consents.back().second;
    try {
        QCoro::Task<bool> asking = consent();
        co_return co_await asking;
    } catch (...) {
        // As with the exit handlers: a broken question never holds the desktop's logout.
        qCWarning(lcEngineExit).noquote() << QStringLiteral("세션 종료 확인 실패");
    }
    co_return true;
}

QCoro::Task<ExitAnswer> Engine::requestUnaskedExit()
{
    if (!m_unaskedExit)
        return []() -> QCoro::Task<ExitAnswer> { co_return ExitAnswer::exit; }();
    return askHandler(m_unaskedExit);
}

} // namespace vt
