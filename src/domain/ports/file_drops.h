#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace vt {

// One step of a file drag over the main window. Points are in the window's content area, in
// logical points, origin top-left, y growing downwards.
class FileDragEvent
{
public:
    enum class Kind { move, leave, dropped };

    virtual ~FileDragEvent() = default;
    virtual Kind kind() const = 0;

    template<typename T>
    const T *as() const
    {
        return kind() == T::staticKind ? static_cast<const T *>(this) : nullptr;
    }
};

using FileDragEventPtr = std::shared_ptr<const FileDragEvent>;

// Files are being dragged over the window at (x, y).
class FileDragMove final : public FileDragEvent
{
public:
    static constexpr Kind staticKind = Kind::move;
    FileDragMove(double x, double y)
        : x(x)
        , y(y)
    {
    }
    Kind kind() const override { return staticKind; }
    const double x;
    const double y;
};

// The drag left the window or was cancelled. Always the one shared `instance()`.
class FileDragLeave final : public FileDragEvent
{
public:
    static constexpr Kind staticKind = Kind::leave;
    static const std::shared_ptr<const FileDragLeave> &instance();
    Kind kind() const override { return staticKind; }

private:
    FileDragLeave() = default;
};

// Files were dropped at (x, y); absolute paths in the order the runner lists them.
class FileDropped final : public FileDragEvent
{
public:
    static constexpr Kind staticKind = Kind::dropped;
    FileDropped(double x, double y, QStringList paths)
        : x(x)
        , y(y)
        , paths(std::move(paths))
    {
    }
    Kind kind() const override { return staticKind; }
    const double x;
    const double y;
    const QStringList paths;
};

// Files dragged onto the main window, as a broadcast of drag events to every listener.
// Provided for the life of the process; UI thread only.
class FileDrops : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void events(vt::FileDragEventPtr event);
};

} // namespace vt
