#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vt {

// The frame of a request that waits for the person: `surface` outlined in `warn` (radius 12), the
// title in `ai`, the body, then the actions in a row. Texts are plain. UI thread.
class WaitingCard : public QWidget
{
    Q_OBJECT
public:
    // A body of lines of secondary text (empty lines left out).
    WaitingCard(const QString &title, const QStringList &body, const QList<QWidget *> &actions,
                QWidget *parent = nullptr);
    // A body of the given widgets, taken over, top to bottom.
    WaitingCard(const QString &title, const QList<QWidget *> &body, const QList<QWidget *> &actions,
                QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace vt
