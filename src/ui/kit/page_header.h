#pragma once

#include <QPointer>
#include <QWidget>

namespace vt {

class StyledText;

// The title block of a page: the title (27, bold) and the subtitle (13, `muted`) side by side
// from a width of 760, else the subtitle under the title; an optional bottom view (the page's
// sub-tab row) sitting directly on the `line` rule that closes the header. UI thread.
class PageHeader : public QWidget
{
    Q_OBJECT
public:
    PageHeader(const QString &title, const QString &subtitle, QWidget *bottom = nullptr, QWidget *parent = nullptr);

    static constexpr int narrowBelow = 760;

    bool isNarrowAt(int width) const { return width < narrowBelow; }
    StyledText *titleText() const { return m_title; }
    StyledText *subtitleText() const { return m_subtitle; }
    QWidget *bottom() const { return m_bottom; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    struct Geometry {
        QRect title, subtitle, bottom;
        int height = 0;
    };
    Geometry layoutFor(int width) const;

    StyledText *m_title;
    StyledText *m_subtitle;
    QPointer<QWidget> m_bottom;
};

} // namespace vt
