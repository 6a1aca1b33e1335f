#include "ui/kit/kit_accessibility.h"

#include "ui/kit/term_field_picker.h"

#include <QAccessibleWidget>

namespace vt {

namespace {

class PickerAccessible : public QAccessibleWidget
{
public:
    explicit PickerAccessible(TermFieldPickerBase *picker)
        : QAccessibleWidget(picker, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto *picker = static_cast<const TermFieldPickerBase *>(widget());
        if (t == QAccessible::Value)
            return picker->currentLabel();
        if (t == QAccessible::Name && picker->accessibleName().isEmpty())
            return picker->currentLabel();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *kitAccessibleFactory(const QString &, QObject *object)
{
    if (auto *picker = qobject_cast<TermFieldPickerBase *>(object))
        return new PickerAccessible(picker);
    return nullptr;
}

} // namespace

void ensureKitAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vt
