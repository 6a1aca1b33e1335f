#pragma once

#include "ui/theme/terminal_look.h"

#include <QWidget>

#include <memory>

namespace vt {

class TerminalController;
class TerminalEmulator;
class TerminalView;

// The terminal settings page's sample terminal: an emulator of its own (200 lines) holding a short
// sample session, written once before it is first drawn, and drawn with the current look. It takes
// no input, is skipped by focus traversal, and takes the focus back after each frame drawn
// without it, so that the cursor always shows as focused and its blink can be judged; while a
// mouse button is down it waits for the release, since a control that loses the focus in the
// middle of a click lets it go. The page hands it each new look. UI thread.
class TerminalPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int keptLines = 200;

    explicit TerminalPreview(const TerminalLook &look, QWidget *parent = nullptr);
    ~TerminalPreview() override;

    void setLook(const TerminalLook &look);
    TerminalEmulator &emulator() const { return *m_emulator; }
    TerminalView *terminalView() const { return m_view; }
    // The sample's text as written (lines joined by CR LF, no line break after the last).
    static QString sample(const QString &koreanLine);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void writeSample();
    void askFocus();

    std::unique_ptr<TerminalEmulator> m_emulator;
    std::unique_ptr<TerminalController> m_controller;
    TerminalView *m_view;
    bool m_written = false;
    int m_sampleColumns = 0;
    bool m_focusAsked = false;
    bool m_focusAfterRelease = false; // watching the application for the release
};

} // namespace vt
