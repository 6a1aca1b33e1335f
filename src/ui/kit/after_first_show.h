#pragma once

#include <QWidget>

#include <functional>

namespace vt {

// Runs `run` once, on the event-loop turn after `widget` is first shown, so a view's first load
// waits for its first frame; never if the widget dies unshown. UI thread.
void afterFirstShow(QWidget *widget, std::function<void()> run);

} // namespace vt
