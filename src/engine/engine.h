#pragma once

#include "domain/ports/app_exit_hook.h"
#include "engine/method_channel.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QStackedLayout;

namespace vt {

// The view the engine puts into the runner's window; the app's root widget lives inside it.
class EngineView : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);
    void setRoot(QWidget *root);
    QWidget *root() const { return m_root; }

private:
    QStackedLayout *m_layout;
    QPointer<QWidget> m_root;
};

// Stand-in for the UI engine that hosts the app library in the runner's window: it carries the
// messenger of the native channels, the view that the app's root widget is shown in, and the
// exit hook that the runner asks before it ends the app.
// Created by the runner (or a test) on the UI thread; lives as long as the process.
class Engine : public QObject, public AppExitHook
{
    Q_OBJECT
public:
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    BinaryMessenger *messenger() const { return m_messenger; }
    // The engine's view; the runner reparents it into its window.
    EngineView *view() const { return m_view; }
    void setRootWidget(QWidget *root) { m_view->setRoot(root); }

    // AppExitHook
    int addExitHandler(Handler handler) override;
    void removeExitHandler(int id) override;
    // Asks the newest handler; `exit` when there is none or it failed.
    QCoro::Task<ExitAnswer> requestExit();
    // The app's own ending without a question, for when nobody is there to answer (the system
    // asks the process to end). Set by what the app built inside the engine; replaced by a later call.
    void setUnaskedExit(Handler handler) { m_unaskedExit = std::move(handler); }
    // Runs the unasked ending; `exit` when none is set or it failed.
    QCoro::Task<ExitAnswer> requestUnaskedExit();
    int addEndingConsent(Consent consent) override;
    void removeEndingConsent(int id) override;
    // Asks the newest consent; yes when there is none or it failed.
    QCoro::Task<bool> requestEndingConsent();

private:
    std::vector<std::pair<int, Handler>> m_exitHandlers;
    int m_nextExitHandler = 1;
    Handler m_unaskedExit;
    std::vector<std::pair<int, Consent>> m_consents;
    BinaryMessenger *m_messenger;
    QPointer<EngineView> m_view;
};

} // namespace vt
