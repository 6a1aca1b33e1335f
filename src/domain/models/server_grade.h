#pragma once

namespace vt {

// A host's server grade, in this order: what an agent may do on a host rises with the grade's
// care (development, staging, production).
enum class ServerGrade { Development, Staging, Production };

} // namespace vt
