#pragma once

#include <QMargins>
#include <QWidget>

namespace vt {

class StyledText;

// A card: `surface` background, 1-wide `line` border, radius 16, `insets` around its child.
class Panel : public QWidget
{
    Q_OBJECT
public:
    Panel(QWidget *child, QMargins insets, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_child;
};

// A panel's title row: the title (15, semibold) taking the free width with an optional trailing
// view, and under it, 4 apart, the subtitle (13, `muted`).
class PanelTitle : public QWidget
{
    Q_OBJECT
public:
    PanelTitle(const QString &title, const QString &subtitle = {}, QWidget *trailing = nullptr,
               QWidget *parent = nullptr);
    StyledText *titleText() const { return m_title; }
    StyledText *subtitleText() const { return m_subtitle; }

private:
    StyledText *m_title;
    StyledText *m_subtitle = nullptr;
};

// A plain table: a 1-wide `line` frame at radius 16 (rows draw no backgrounds, so nothing crosses
// its corners), the head row (16/9 of
// inner space) under a rule, and rows at least 36 high (16/4 of inner space, content left and
// vertically centred) with a rule under every row but the last.
class KestrowTable : public QWidget
{
    Q_OBJECT
public:
    KestrowTable(QWidget *head, const QList<QWidget *> &rows, QWidget *parent = nullptr);

    int rowCount() const { return int(m_rowBoxes.size()); }
    QWidget *rowBox(int index) const { return m_rowBoxes.value(index); }
    QWidget *headBox() const { return m_headBox; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_headBox;
    QList<QWidget *> m_rowBoxes;
};

} // namespace vt
