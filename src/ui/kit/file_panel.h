#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace vt {

struct FilePanelOptions {
    QString suggestedName;   // save panels: the file name offered
    QString acceptLabel;     // the confirm button's label; empty: the toolkit's own
    QStringList nameFilters; // "text (*.txt *.md)"; empty: any file
};

// The save and open panels: a QFileDialog, window-modal over `parent` and opened without a nested
// event loop. `chosen` runs once with the path the person picked, while `parent` exists; a
// cancelled panel calls nothing. The panel deletes itself when closed. On the offscreen platform it
// is Qt's own dialog, so tests can drive it. UI thread.
QFileDialog *openSavePanel(QWidget *parent, const FilePanelOptions &options,
                           std::function<void(const QString &)> chosen);
QFileDialog *openFilePanel(QWidget *parent, const FilePanelOptions &options,
                           std::function<void(const QString &)> chosen);

} // namespace vt
