#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace vt {

// Why a local store refused a write, as far as the person can act on it: the disk is full, the
// data folder or file may not be written, the file is damaged, or something else.
enum class StoreRefusal { space, access, damaged, other };

// A local store's failure that names its cause. The database layer's errors are of this kind.
class StoreError : public std::runtime_error
{
public:
    StoreError(const std::string &message, StoreRefusal refusal)
        : std::runtime_error(message)
        , m_refusal(refusal)
    {
    }
    StoreRefusal refusal() const { return m_refusal; }

private:
    StoreRefusal m_refusal;
};

// The cause a store's failure names; none for a failure that is no `StoreError` (a refused
// record, a closed database, a fault of the caller).
inline std::optional<StoreRefusal> storeRefusalOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StoreError &e) {
        return e.refusal();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vt
