/*
 * Turns a live widget into an image and, on request, into a PNG file. `saveSnapshot` gets its
 * pixels from `renderWidget` and its folder from `snapshotDir`, which creates the folder when
 * needed. The widget stays shown at the rendered size afterwards; nothing puts its earlier state
 * back.
 */
#include "support/snapshot.h"

#include "support/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace vt::test {

QString snapshotDir()
{
    QString base = qEnvironmentVariable("VT_TEST_BINARY_DIR");
    if (base.isEmpty())
        base = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    const QString dir = QDir(base).filePath(QStringLiteral("snapshots"));
    QDir().mkpath(dir);
    // Resolves the "/.." of the fallback base. This gives an empty string for a folder that does
    // not exist, so `mkpath` has to come first.
    return QDir(dir).canonicalPath();
}

QImage renderWidget(QWidget *widget, QSize size)
{
    widget->ensurePolished();
    // The default QSize is -1 x -1 and takes the size hint. QSize(400, 0) counts as valid, so it
    // keeps its width and goes on to the height-for-width branch.
    if (!size.isValid()) {
        const QSize hint = widget->sizeHint().expandedTo(widget->minimumSizeHint());
        size = hint;
        if (widget->hasHeightForWidth())
            size.setHeight(std::max(hint.height(), widget->heightForWidth(hint.width())));
    } else if (size.height() <= 0 && widget->hasHeightForWidth()) {
        size.setHeight(widget->heightForWidth(size.width()));
    }
    widget->resize(size);
    if (!widget->isVisible())
        widget->show();
    drainEvents();
    // Layouts settle after show; size once more in case height-for-width moved.
    widget->resize(size);
    drainEvents();
    // The image is allocated in device pixels: a 100 x 50 widget at ratio 2 gets 200 x 100.
    QImage image(widget->size() * widget->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(widget->devicePixelRatioF());
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

QString saveSnapshot(QWidget *widget, const QString &name, QSize size)
{
    const QImage image = renderWidget(widget, size);
    const QString path = QDir(snapshotDir()).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

} // namespace vt::test
