#pragma once

#include "ui/kit/kestrow_parts.h"

#include <QList>
#include <QString>
#include <QWidget>

class QTextLayout;

namespace vt {

// One wrapping paragraph of catalogue text in which "**" marks bold: the pieces between the
// markers alternate between the given weight and 700; the markers are not shown, and an unpaired
// one makes the rest bold. Only for catalogue texts — outside text goes to `StyledText`, where
// "**" stays literal. UI thread.
class RichLine : public QWidget
{
    Q_OBJECT
public:
    struct Piece {
        QString text;
        bool bold = false;
        friend bool operator==(const Piece &, const Piece &) = default;
    };

    explicit RichLine(const QString &text = {}, QWidget *parent = nullptr);

    // The text split at every "**", empty pieces included, alternating plain and bold.
    static QList<Piece> pieces(const QString &text);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // What is shown: the text without its markers.
    QString shownText() const;

    RichLine &size(qreal px);
    RichLine &weight(int cssWeight);
    RichLine &role(SemRole role);
    RichLine &lineHeight(qreal multiple);
    RichLine &align(Qt::Alignment alignment);

    // The weight the character at `index` of `shownText()` is drawn with.
    int weightAt(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    // Lays the text out at `width`; gives the number of lines.
    int layoutAt(qreal width, QTextLayout &layout, const QColor &color) const;
    qreal lineStep() const;
    void restyle();

    QString m_text;
    qreal m_size = 13;
    int m_weight = 400;
    SemRole m_role = &Sem::text;
    qreal m_lineHeight = 1.45;
    Qt::Alignment m_align = Qt::AlignLeft;
};

} // namespace vt
