#pragma once

#include "features/shell/page_stack.h"

#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace vt {

class StyledText;

// The stand-in for a page that is not built yet: its title, a line saying it is still to come,
// and the location it was opened with (path and query), kept current while the page stays. In
// the app shell it takes the page padding; in the auth shell (`compact`) the frame's own. UI thread.
class PlaceholderPage : public QWidget, public RoutedPage
{
    Q_OBJECT
public:
    PlaceholderPage(const QString &title, const QString &hint, const QUrl &location, bool compact,
                    QWidget *parent = nullptr);

    void setLocation(const QUrl &location) override;
    const QUrl &location() const { return m_location; }
    // The lines the location box shows: the location, then "name = value" per query item.
    QStringList locationLines() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    bool m_compact;
    QUrl m_location;
    QVBoxLayout *m_column;
    QWidget *m_box;
};

} // namespace vt
