#include "engine/engine.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace vt::engine_test {
namespace {

// Stands for the app's composition root: built inside the engine after its messenger, and reaching
// both the messenger and the exit handlers as it goes.
class Inside : public QObject
{
public:
    Inside(Engine &engine, bool &sawBoth)
        : QObject(&engine)
        , m_engine(engine)
        , m_messenger(engine.messenger())
        , m_sawBoth(sawBoth)
        , m_handler(engine.addExitHandler([] { return []() -> QCoro::Task<ExitAnswer> { co_return ExitAnswer::exit; }(); }))
    {
    }
    ~Inside() override
    {
        m_sawBoth = !m_messenger.isNull();
        m_engine.removeExitHandler(m_handler);
    }

private:
    Engine &m_engine;
    QPointer<BinaryMessenger> m_messenger;
    bool &m_sawBoth;
    int m_handler;
};

TEST(Engine, WhatTheAppBuiltInsideGoesFirstWhileTheMessengerAndHandlersStillExist)
{
    bool sawBoth = false;
    auto engine = std::make_unique<Engine>();
    new Inside(*engine, sawBoth);
    engine.reset();
    EXPECT_TRUE(sawBoth);
}

} // namespace
} // namespace vt::engine_test
