#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace vt::test {

// Lays `widget` out (at `size`, else at its size hint, using height-for-width when it has one),
// shows it offscreen and renders it to an image, so tests can read pixels.
QImage renderWidget(QWidget *widget, QSize size = {});

// Renders `widget` like `renderWidget` and writes "<build folder>/snapshots/<name>.png" for a
// person to look at. Returns the file's path.
QString saveSnapshot(QWidget *widget, const QString &name, QSize size = {});

// Folder the snapshots are written to.
QString snapshotDir();

} // namespace vt::test
