#pragma once

#include "features/shell/shell_context.h"

#include <QWidget>

namespace vt {

// The key cap of one shortcut: a small bordered box with the keys in size 13, semi-bold.
class ShortcutKeyCap : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutKeyCap(const QString &keys, QWidget *parent = nullptr);
    const QString &keys() const { return m_keys; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_keys;
};

// The terminal shortcuts as a list, in the table's order, under a note that Super is the ⌘ key:
// the keys as this platform names them in a 200-pixel column, what they do beside them, a line
// under every row. Fixed; nothing to edit. UI thread.
class ShortcutsSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 560;
    static constexpr int keysWidth = 200;

    explicit ShortcutsSettingsPage(const ShellContext &context, QWidget *parent = nullptr);
};

} // namespace vt
