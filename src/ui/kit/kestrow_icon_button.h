#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>

#include <functional>
#include <optional>

namespace vt {

class CountDot;

// The square icon button of the shell: `size` × `size` at radius 8, `accentBg` when active, the
// hover overlay under the pointer, the icon centred in `accent` (active) or `textSub`. A badge
// above 0 puts a count dot over the top-right corner, 3 beyond both edges; it takes no taps. The
// tooltip doubles as the accessible name. UI thread.
class KestrowIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Badge {
        int count = 0;
        std::optional<QColor> color; // default `danger`
    };

    KestrowIconButton(const QIcon &icon, const QString &tooltip, std::function<void()> onTap, bool active = false,
                      int size = 36, int iconSize = 17, QWidget *parent = nullptr);
    ~KestrowIconButton() override;

    void setActive(bool active);
    // The tooltip, which is also the accessible name.
    void setTip(const QString &tooltip);
    void setGlyph(const QIcon &icon);
    bool isActive() const { return m_active; }
    void setBadge(std::optional<int> badge, std::optional<QColor> color = {});
    // The dot shown for the badge, or null when there is none.
    CountDot *countDot() const;

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    void placeDot();

    QIcon m_icon;
    std::function<void()> m_onTap;
    bool m_active;
    int m_size;
    int m_iconSize;
    std::optional<int> m_badge;
    std::optional<QColor> m_badgeColor;
    QPointer<CountDot> m_dot;
};

// The emergency stop of AI agents in the top bar: 32 high, radius 8; `danger` with white marks
// when stopped, else `dangerBg` with `danger` marks; a stop icon, the label (unless compact; then
// it is the tooltip) and, while not stopped, the key cap its owner gives (none until given). UI
// thread.
class StopButton : public QAbstractButton
{
    Q_OBJECT
public:
    StopButton(const QString &label, std::function<void()> onTap, bool stopped = false, bool compact = false,
               QWidget *parent = nullptr);

    void setStopped(bool stopped, const QString &label);
    void setCompact(bool compact);
    bool isStopped() const { return m_stopped; }
    bool isCompact() const { return m_compact; }
    const QString &label() const { return m_label; }
    const QString &shortcutKeys() const { return m_keys; }
    void setShortcutKeys(const QString &keys);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    void apply();

    QString m_label;
    QString m_keys;
    std::function<void()> m_onTap;
    bool m_stopped;
    bool m_compact;
};

} // namespace vt
