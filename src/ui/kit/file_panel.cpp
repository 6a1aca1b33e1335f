/*
 * Opens file dialogs that report through a callback rather than a return value. Both public
 * functions forward to openPanel and differ just in the accept mode, which also decides whether a
 * file must already exist.
 */
#include "ui/kit/file_panel.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

namespace vt {

namespace {

// The parent must not be null: it is also the context object of the connection, and connect
// refuses a null one.
QFileDialog *openPanel(QWidget *parent, const FilePanelOptions &options, QFileDialog::AcceptMode mode,
                       std::function<void(const QString &)> chosen)
{
    auto *panel = new QFileDialog(parent);
    // Closing deletes the panel, so a caller that keeps the returned pointer must not use it after
    // that.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(mode);
    panel->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        panel->setOption(QFileDialog::DontUseNativeDialog);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can be empty or name a folder that was not created; the home folder
    // stands in for both.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    panel->setDirectory(folder);
    if (!options.nameFilters.isEmpty())
        panel->setNameFilters(options.nameFilters);
    // Comes after setDirectory because the suggestion is a bare file name, taken relative to the
    // folder the panel shows.
    if (!options.suggestedName.isEmpty())
        panel->selectFile(options.suggestedName);
    if (!options.acceptLabel.isEmpty())
        panel->setLabelText(QFileDialog::Accept, options.acceptLabel);
    // The parent is the receiver: a panel outliving its page calls nothing.
    QObject::connect(panel, &QFileDialog::fileSelected, parent, std::move(chosen));
    panel->open();
    return panel;
}

} // namespace

QFileDialog *openSavePanel(QWidget *parent, const FilePanelOptions &options,
                           std::function<void(const QString &)> chosen)
{
    return openPanel(parent, options, QFileDialog::AcceptSave, std::move(chosen));
}

QFileDialog *openFilePanel(QWidget *parent, const FilePanelOptions &options,
                           std::function<void(const QString &)> chosen)
{
    return openPanel(parent, options, QFileDialog::AcceptOpen, std::move(chosen));
}

} // namespace vt
