#pragma once

class QPainter;

#include "ui/kit/tap_target.h"

#include <functional>

namespace vt {

struct Sem;

// A chip without a close icon as `TagChip` draws it (text "#" and the tag), for views that paint
// their rows: its width, and the chip in `box`.
qreal tagChipWidth(const QString &tag);
void paintTagChip(QPainter &p, const QRectF &box, const QString &tag, bool active, const Sem &sem);

struct TagChipOptions {
    std::function<void()> onRemove; // shows a close icon that calls it
    std::function<void()> onTap;    // makes the whole chip tappable
    bool active = false;            // `accentBg` and `accent` instead of `fill` and `textSub`
};

// A tag as a pill 22 high (radius 11): "#" and the tag in size 12, and with `onRemove` a close icon
// (12, `muted`) after a gap of 3 that calls only `onRemove`. With `onTap` the chip is tappable;
// with neither callback it takes no taps and clicks go to what lies below it. UI thread.
class TagChip : public TapTarget
{
    Q_OBJECT
public:
    using Options = TagChipOptions;

    explicit TagChip(const QString &tag, Options options = {}, QWidget *parent = nullptr);

    const QString &tag() const { return m_tag; }
    QString shownText() const { return QLatin1Char('#') + m_tag; }
    bool isActive() const { return m_options.active; }
    // The close icon's target, or null without `onRemove`.
    TapTarget *removeButton() const { return m_remove; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int chipHeight = 22;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QString m_tag;
    Options m_options;
    TapTarget *m_remove = nullptr;
};

} // namespace vt
