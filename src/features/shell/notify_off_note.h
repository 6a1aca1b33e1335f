#pragma once

#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

namespace vt {

class NotifyAccessWatch;
class TextLink;

// The note that desktop notifications are off, with the way to the system's settings; shown only
// while a notification-access watch is provided and reads "off", with `top` and `bottom` points
// of space around it (gone with the note). Follows the watch in place. UI thread.
class NotifyOffNote : public QWidget
{
    Q_OBJECT
public:
    explicit NotifyOffNote(const ShellContext &context, int top = 0, int bottom = 0, QWidget *parent = nullptr);

    // Shown whenever access is off (the owner may hide the note besides, through `setAllowed`).
    bool accessOff() const;
    void setAllowed(bool allowed);
    TextLink *settingsLink() const { return m_link; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    QPointer<NotifyAccessWatch> m_watch;
    bool m_allowed = true;
    int m_top;
    int m_bottom;
    TextLink *m_link;
};

} // namespace vt
