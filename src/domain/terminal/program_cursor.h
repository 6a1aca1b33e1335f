#pragma once

namespace vt {

// The cursor a program running in a terminal asked for ("CSI Ps SP q", and its blinking by mode
// 12), as editors do for a bar in insert mode.
enum class ProgramCursorStyle { block, underline, bar };

struct ProgramCursor {
    ProgramCursorStyle style;
    bool blinks;
    bool operator==(const ProgramCursor &) const = default;
};

} // namespace vt
