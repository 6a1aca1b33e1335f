/*
 * Creates the single shared leave event on first use.
 */
#include "domain/ports/file_drops.h"

namespace vt {

const std::shared_ptr<const FileDragLeave> &FileDragLeave::instance()
{
    static const std::shared_ptr<const FileDragLeave> shared(new FileDragLeave());
    return shared;
}

} // namespace vt
