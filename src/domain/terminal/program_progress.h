#pragma once

#include <QByteArrayView>

#include <optional>

namespace vt {

enum class ProgressState { none, normal, error, indeterminate, paused };

// How far a program in a terminal says it is (a build, a download, an agent at work), as its tab
// shows it. `percent` is 0..100; it is 0 for none and indeterminate.
struct ProgramProgress {
    ProgressState state = ProgressState::none;
    int percent = 0;
    bool isShown() const { return state != ProgressState::none; }
    bool operator==(const ProgramProgress &) const = default;
};

// The progress after an OSC 9 progress report ("ESC ] 9 ; 4 ; st ; pr ST"), `payload` being what
// follows "9;" and `current` the progress before it: st 0 removes it, 1 sets `pr` percent, 2 is an
// error and 4 a pause (each with `pr`, or the value shown so far; with neither, the bar is full),
// 3 is busy without a value (0 and 3 do not read theirs). A value above 100 counts as 100. None
// for another use of OSC 9 and for a malformed report, which changes nothing: no state, a state or
// value that is not plain digits, an unknown state, 1 without a value, fields beyond the value, or
// more than `maxProgressPayload` bytes.
std::optional<ProgramProgress> programProgress(QByteArrayView payload, const ProgramProgress &current);

inline constexpr qsizetype maxProgressPayload = 32;

} // namespace vt
