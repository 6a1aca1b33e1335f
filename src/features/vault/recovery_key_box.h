#pragma once

#include "domain/models/recovery_key.h"

#include <QWidget>

class QLabel;

namespace vt {

// The recovery key as a person copies it by hand: a framed box on the terminal background with two
// centred, selectable lines in a large monospaced face, the first four groups, then the other four
// with the last group in the accent colour (or "••••" when it is to be typed back). The key's
// characters come from its own alphabet only, so the label's markup carries nothing from outside.
// UI thread.
class RecoveryKeyBox : public QWidget
{
    Q_OBJECT
public:
    RecoveryKeyBox(const RecoveryKey &key, bool hideLastGroup, QWidget *parent = nullptr);

    // The two lines as shown, joined by a line feed.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void restyle();

    QStringList m_groups;
    bool m_hideLast;
    QLabel *m_label;
};

} // namespace vt
