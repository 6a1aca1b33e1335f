#include "features/settings/settings_layout.h"

#include "features/shell/page_stack.h"

#include <QVBoxLayout>

namespace vt {

SettingsLayout::SettingsLayout(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsLayout"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pages = new PageStack(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    column->addWidget(m_pages, 1);
}

} // namespace vt
