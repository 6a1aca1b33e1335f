#include "ui/kit/kit_accessibility.h"

#include "ui/kit/grade_badge.h"
#include "ui/kit/term_check.h"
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

class GradeBadgeAccessible : public QAccessibleWidget
{
public:
    explicit GradeBadgeAccessible(GradeBadge *badge)
        : QAccessibleWidget(badge, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const GradeBadge *>(widget())->label();
        return QAccessibleWidget::text(t);
    }
};

// The toolkit reports a mixed check box as checked; the kit's box tells the three states apart.
class CheckAccessible : public QAccessibleWidget
{
public:
    explicit CheckAccessible(TermCheck *check)
        : QAccessibleWidget(check, QAccessible::CheckBox)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *check = static_cast<const TermCheck *>(widget());
        s.checkable = true;
        s.checked = check->checkState() == Qt::Checked;
        s.checkStateMixed = check->checkState() == Qt::PartiallyChecked;
        return s;
    }
    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == toggleAction())
            static_cast<TermCheck *>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *kitAccessibleFactory(const QString &, QObject *object)
{
    if (auto *picker = qobject_cast<TermFieldPickerBase *>(object))
        return new PickerAccessible(picker);
    if (auto *check = qobject_cast<TermCheck *>(object))
        return new CheckAccessible(check);
    if (auto *badge = qobject_cast<GradeBadge *>(object))
        return new GradeBadgeAccessible(badge);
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
