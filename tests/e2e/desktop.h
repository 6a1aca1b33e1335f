#pragma once
// The desktop a person would have, made for one test: a virtual X display (Xvfb), the
// accessibility bus on the process's private session bus, and input through XTest (xdotool).

#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

namespace vt::e2e {

// The private session bus of this test process (gnome-keyring serves its secrets there) with
// at-spi's bus launcher on it, started once; sets AT_SPI_BUS_ADDRESS for this process. Returns the
// session bus address. Throws saying what is missing.
QString desktopBus();

// Xvfb on a display number of its own choosing; stopped when destroyed.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(QSize screen = {1600, 1000});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // ":N"
    const QString &name() const { return m_name; }

    // xdotool on this display; throws with its output when it fails.
    QString xdotool(const QStringList &args) const;
    void click(QPoint at) const;
    void doubleClick(QPoint at) const;
    // `count` clicks of the first button in a row, as a person's double or triple click.
    void clicks(QPoint at, int count) const;
    // Keys as xdotool names them: "super+q", "Return".
    void key(const QString &keys) const;
    // Types text as key presses.
    void type(const QString &text) const;
    // The visible top-level X window of a process (waits for it).
    QString windowOf(qint64 pid) const;
    void resizeWindow(const QString &window, QSize size) const;
    // The X server's process, for a test that takes the display away.
    qint64 serverPid() const { return m_server.processId(); }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace vt::e2e
