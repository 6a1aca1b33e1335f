#pragma once

#include <QStringList>
#include <QWidget>

namespace vt {

// The help block at the foot of a page: a `line` rule on top, a heading row (help icon and
// title, `faint`) and one "·" row per note in `muted`. Not inset: 32 of margin above the rule and
// no background; inset: `sunken` at 40 % with 20/12 of inner space. Always expanded. Without notes
// it is hidden and takes no space. UI thread.
class PageNotes : public QWidget
{
    Q_OBJECT
public:
    PageNotes(const QStringList &notes, const QString &title, bool inset = false, QWidget *parent = nullptr);

    const QStringList &notes() const { return m_notes; }
    bool isInset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_notes;
    bool m_inset;
};

} // namespace vt
