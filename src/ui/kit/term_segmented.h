#pragma once

#include "ui/kit/tap_target.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class QHBoxLayout;
class QScrollArea;

namespace vt {

class BoxShadowEffect;

// One segment of a `TermSegmented`: 32 high (28 compact), `accent` with an `onAccent` label when
// selected, else a `textSub` label with the hover overlay. Checkable for accessibility; a tap
// reports and leaves the state to the owner. UI thread.
class TermSegment : public TapTarget
{
    Q_OBJECT
public:
    TermSegment(const QString &label, bool compact, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_compact;
};

// One value out of a few, side by side in a `surface` frame (radius 12, `lineStrong` border, the
// small shadow, 2 of inner space) as wide as its segments; when the row does not fit it scrolls
// sideways. Every segment whose value equals the value is selected (none when none does); a tap
// on any segment reports its value, also when it is selected. The typed `TermSegmented<T>` fills
// it in. UI thread.
class TermSegmentedBase : public QWidget
{
    Q_OBJECT
public:
    int count() const { return int(m_segments.size()); }
    TermSegment *segment(int index) const { return m_segments.value(index); }
    bool isCompact() const { return m_compact; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    TermSegmentedBase(bool compact, QWidget *parent);
    void setSegments(const QStringList &labels);
    void setSelected(const QList<bool> &selected);
    virtual void tapped(int index) = 0;
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyShadow();

    bool m_compact;
    QList<TermSegment *> m_segments;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    BoxShadowEffect *m_shadow;
};

template<typename T>
class TermSegmented : public TermSegmentedBase
{
public:
    using Option = std::pair<T, QString>;

    TermSegmented(T value, QList<Option> options, std::function<void(const T &)> onChanged, bool compact = false,
                  QWidget *parent = nullptr)
        : TermSegmentedBase(compact, parent)
        , m_value(std::move(value))
        , m_options(std::move(options))
        , m_onChanged(std::move(onChanged))
    {
        QStringList labels;
        for (const Option &o : m_options)
            labels << o.second;
        setSegments(labels);
        refresh();
    }

    void setValue(T value)
    {
        m_value = std::move(value);
        refresh();
    }
    // Offers other options (one that is no longer possible goes); the value stays as it is.
    void setOptions(QList<Option> options)
    {
        if (options == m_options && count() == m_options.size())
            return;
        m_options = std::move(options);
        QStringList labels;
        for (const Option &o : m_options)
            labels << o.second;
        setSegments(labels);
        refresh();
    }
    const T &value() const { return m_value; }

protected:
    void tapped(int index) override
    {
        if (m_onChanged && index >= 0 && index < m_options.size())
            m_onChanged(m_options[index].first);
    }

private:
    void refresh()
    {
        QList<bool> selected;
        for (const Option &o : m_options)
            selected << (o.first == m_value);
        setSelected(selected);
    }

    T m_value;
    QList<Option> m_options;
    std::function<void(const T &)> m_onChanged;
};

} // namespace vt
