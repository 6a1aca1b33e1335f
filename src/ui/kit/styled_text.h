#pragma once

#include "ui/kit/kestrow_parts.h"

#include <QTextLayout>
#include <QWidget>

namespace vt {

// A block of plain text drawn in a kit text style, with the line height, letter spacing and line
// limit (ellipsis on the last line) the pages ask for. It never interprets markup, so it is safe
// for outside text (service messages, host and agent names). The colour is a `Sem` role read at
// paint time, so a theme switch repaints it in the new set. UI thread.
class StyledText : public QWidget
{
    Q_OBJECT
public:
    explicit StyledText(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }

    StyledText &size(qreal px);
    StyledText &weight(int cssWeight);
    StyledText &mono(bool on = true);
    StyledText &role(SemRole role);
    StyledText &color(const QColor &fixed); // a colour not from the theme (e.g. on a filled control)
    StyledText &lineHeight(qreal multiple);
    StyledText &letterSpacing(qreal px);
    StyledText &maxLines(int lines); // 0: unlimited
    StyledText &wrap(bool on = true);
    StyledText &align(Qt::Alignment alignment);
    StyledText &strike(bool on = true); // a line through the text

    // The resolved style where the widget is now.
    TextStyle style() const;
    int maxLineCount() const { return m_maxLines; }
    bool wraps() const { return m_wrap; }
    bool strikes() const { return m_strike; }
    // Lines shown at `width`, after the line limit.
    int shownLines(int width) const;
    // True when the text does not fit in the line limit at `width`.
    bool isElided(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    // Height at `width` under another line limit (for containers that change the limit by width).
    int heightFor(int width, int maxLines) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    struct Laid {
        int lines = 0;
        bool elided = false;
        qreal naturalWidth = 0;
    };
    Laid layoutAt(qreal width, QTextLayout *layout, int maxLines = -1) const;
    qreal singleLineWidth() const;
    void restyle();

    QString m_text;
    qreal m_size = 13;
    int m_weight = 400;
    bool m_mono = false;
    SemRole m_role = &Sem::text;
    QColor m_fixed;
    qreal m_lineHeight = 1.45;
    std::optional<qreal> m_letterSpacing;
    int m_maxLines = 0;
    bool m_wrap = false;
    bool m_strike = false;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace vt
