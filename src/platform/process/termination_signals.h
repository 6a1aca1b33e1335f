#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vt {

// SIGTERM and SIGHUP (the desktop session ending, a service manager stopping the app) brought into
// the event loop: the handler only writes the signal's number into a pipe, which is all it may do
// safely, and `received` is emitted from the loop. A second of these signals while the first is
// answered ends the process at once, status 128 plus its number: whoever sends it will not wait.
// A pipe rather than a signalfd: that needs the signals blocked in every thread, and the mask
// would reach every child (the shells) through their exec. One instance at a time; UI thread.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // The default actions come back.
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up; the signals then end the process
    // as before.
    bool installed() const { return m_installed; }

Q_SIGNALS:
    void received(int signal);

private:
    void drain();

    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vt
