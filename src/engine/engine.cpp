#include "engine/engine.h"

#include <QStackedLayout>

namespace vt {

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
    // The view belongs to the window once placed there; delete it only if nobody took it.
    if (m_view && !m_view->parent())
        delete m_view;
}

} // namespace vt
