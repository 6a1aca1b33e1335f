#pragma once

#include "ui/kit/tap_target.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace vt {

// The menu a picker opens directly under its field: a popup card (`popup_card.h`: radius 12,
// `line` border, raised; opaque and square without a compositor) with one 34-high row per option, the chosen options in `accent` and medium weight. It
// opens with the first chosen option highlighted, or none; Up and Down move the highlight, Return
// chooses, Escape or a click outside closes without a choice. Deletes itself once closed. UI thread.
//
// At most `maxRows` rows show at once, fewer where the screen has no room for them; a longer menu
// (a book of thousands of hosts, a machine's fonts) scrolls by the wheel, the arrows and PgUp/PgDn,
// with a slim mark of the place, and gets a find line above its rows: what is typed (an input
// method's text too) keeps the rows whose label holds it, in either case; Backspace takes a
// character back and Escape clears it before it closes the menu.
class TermPickerMenu : public QWidget
{
    Q_OBJECT
public:
    TermPickerMenu(const QStringList &labels, const QList<bool> &chosen, int highlighted, QWidget *field);

    // The highlighted option (its index among all labels), or -1.
    int highlighted() const { return m_highlighted; }
    int count() const { return int(m_labels.size()); }
    // The card's rectangle inside the menu's window (the rest is its shadow).
    QRect card() const;
    // Where option `index` is drawn now; empty while it is scrolled out of view or found out.
    QRect rowRect(int index) const;
    // Picks row `index`: closes and reports it.
    void choose(int index);
    // Draws row `index` in `danger` (a destructive entry of an action menu).
    void setDanger(int index);

    // Whether the menu scrolls and so offers its find line.
    bool findable() const { return m_findable; }
    const QString &findText() const { return m_find; }
    void setFindText(const QString &text);
    // The options the find line keeps, in menu order, and how many rows show at once.
    const QList<int> &shown() const { return m_shown; }
    int visibleRows() const { return m_rows; }

    static constexpr int rowHeight = 34;
    static constexpr int maxRows = 12;

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    int rowAt(const QPoint &pos) const;
    QRect findRect() const;
    // The top of the first row, below the find line when there is one.
    int rowsTop() const;
    // Moves the highlight to the shown row `at` (clamped) and scrolls it into view.
    void highlightShown(int at);
    void scrollTo(int top);

    QStringList m_labels;
    QList<bool> m_chosen;
    QList<int> m_danger;
    QList<int> m_shown;
    QString m_find;
    QString m_composing;
    int m_highlighted;
    int m_margin = 0;
    int m_rows = 0;      // rows that show at once
    int m_top = 0;       // the first shown row in view
    int m_wheelRest = 0; // a wheel's eighths of a degree not yet a row
    bool m_findable = false;
};

// The closed picker field (36 high, the shared field box) showing the current value's label and a
// chevron; a tap opens `TermPickerMenu`. Announced to accessibility as a button whose value is the
// label. The typed `TermFieldPicker<T>` fills it in. UI thread.
class TermFieldPickerBase : public TapTarget
{
    Q_OBJECT
public:
    const QString &currentLabel() const { return m_label; }
    const QStringList &optionLabels() const { return m_labels; }
    // The first option equal to the value, or -1 when the value is none of them.
    int selectedIndex() const;
    // The open menu, or null.
    TermPickerMenu *menu() const { return m_menu; }
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int fieldHeight = 36;

protected:
    explicit TermFieldPickerBase(QWidget *parent);
    // The labels are measured only when they change, not at every layout: a page passes its value
    // back often, and a picker may offer thousands of options.
    void setContent(const QString &label, const QStringList &labels, const QList<bool> &chosen);
    virtual void choose(int index) = 0;
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QStringList m_labels;
    QList<bool> m_chosen;
    qreal m_widestLabel = 0;
    QPointer<TermPickerMenu> m_menu;
};

// A field that opens a menu to pick one value out of `options` (in menu order); `labelOf` gives
// the text of a value, also of a value that is not among the options. Choosing calls `onChanged`;
// the page passes the new value back with `setValue`.
template<typename T>
class TermFieldPicker : public TermFieldPickerBase
{
public:
    using LabelOf = std::function<QString(const T &)>;

    TermFieldPicker(T value, QList<T> options, std::function<void(const T &)> onChanged, LabelOf labelOf,
                    QWidget *parent = nullptr)
        : TermFieldPickerBase(parent)
        , m_value(std::move(value))
        , m_options(std::move(options))
        , m_onChanged(std::move(onChanged))
        , m_labelOf(std::move(labelOf))
    {
        refresh();
    }

    void setValue(T value)
    {
        m_value = std::move(value);
        refresh();
    }
    const T &value() const { return m_value; }
    void setOptions(QList<T> options)
    {
        m_options = std::move(options);
        refresh();
    }
    const QList<T> &options() const { return m_options; }

protected:
    void choose(int index) override
    {
        if (index >= 0 && index < m_options.size() && m_onChanged)
            m_onChanged(m_options[index]);
    }

private:
    void refresh()
    {
        QStringList labels;
        QList<bool> chosen;
        labels.reserve(m_options.size());
        chosen.reserve(m_options.size());
        for (const T &o : m_options) {
            labels << m_labelOf(o);
            chosen << (o == m_value);
        }
        setContent(m_labelOf(m_value), labels, chosen);
    }

    T m_value;
    QList<T> m_options;
    std::function<void(const T &)> m_onChanged;
    LabelOf m_labelOf;
};

} // namespace vt
