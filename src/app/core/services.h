#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vt {

// How a screen reads a provided service: as a plain value, or as a change-notifying object whose
// `changed()` signal makes watching screens rebuild.
enum class ProvisionForm { value, changeNotifying };

class MissingServiceError : public std::logic_error
{
public:
    explicit MissingServiceError(const QString &what);
};

// The services handed to the screens, by provided type. Built once by the composition root, which
// owns every service; screens borrow them and never dispose them. Required types are always
// present; optional types may be absent and screens must work without them. UI thread only.
class Services
{
public:
    struct Entry {
        QString name;
        ProvisionForm form;
        bool optional;
        bool present;
    };

    template<typename T>
    void provide(const QString &name, T *service, ProvisionForm form, bool optional = false)
    {
        if (!optional && !service)
            throw MissingServiceError(QStringLiteral("required service %1 was not built").arg(name));
        Slot slot{service, {}};
        if constexpr (requires { &T::changed; }) {
            if (service && form == ProvisionForm::changeNotifying) {
                slot.watch = [service](QObject *receiver, std::function<void()> fn) {
                    return QObject::connect(service, &T::changed, receiver, std::move(fn));
                };
            }
        } else {
            if (form == ProvisionForm::changeNotifying)
                throw MissingServiceError(QStringLiteral("%1 has no changed() signal").arg(name));
        }
        m_byType.insert_or_assign(std::type_index(typeid(T)), std::move(slot));
        m_order.push_back(Entry{name, form, optional, service != nullptr});
    }

    // A facility of the toolkit that screens may find like a value service (the exit hook) but
    // that is not one of the provided services: `entries` does not list it.
    template<typename T>
    void lend(T *facility)
    {
        m_byType.insert_or_assign(std::type_index(typeid(T)), Slot{facility, {}});
    }

    // A required service; throws MissingServiceError when it was not provided.
    template<typename T>
    T &get() const
    {
        T *s = find<T>();
        if (!s)
            throw MissingServiceError(QString::fromLatin1(typeid(T).name()));
        return *s;
    }

    // An optional service, or null.
    template<typename T>
    T *find() const
    {
        auto it = m_byType.find(std::type_index(typeid(T)));
        return it == m_byType.end() ? nullptr : static_cast<T *>(it->second.ptr);
    }

    // Calls `onChange` (in `receiver`'s context) whenever the change-notifying service T notifies.
    // Returns an invalid connection when T is absent or provided as a value.
    template<typename T>
    QMetaObject::Connection watch(QObject *receiver, std::function<void()> onChange) const
    {
        auto it = m_byType.find(std::type_index(typeid(T)));
        if (it == m_byType.end() || !it->second.watch)
            return {};
        return it->second.watch(receiver, std::move(onChange));
    }

    // Provided entries in nesting order, outermost first.
    const std::vector<Entry> &entries() const { return m_order; }

private:
    struct Slot {
        void *ptr;
        std::function<QMetaObject::Connection(QObject *, std::function<void()>)> watch;
    };

    std::unordered_map<std::type_index, Slot> m_byType;
    std::vector<Entry> m_order;
};

} // namespace vt
