#pragma once

#include <QIcon>
#include <QWidget>

namespace vt {

class StyledText;

// The block shown in place of an empty list, centred in the space it is given and at most 380
// wide: an `accentBg` tile (44, radius 12) with the icon at 22 in `accent`, the title (15,
// semibold), the hint (13, `muted`, centred) and, when given, the action (usually a `TermButton`,
// taken over) 16 below. UI thread.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    EmptyState(const QIcon &icon, const QString &title, const QString &hint, QWidget *action = nullptr,
               QWidget *parent = nullptr);

    StyledText *titleText() const { return m_title; }
    StyledText *hintText() const { return m_hint; }
    QWidget *action() const { return m_action; }
    // The block that holds the content (at most 380 wide).
    QWidget *column() const { return m_column; }

    static constexpr int maxWidth = 380;
    // Kept clear on each side where the space is narrower than the column (a split pane).
    static constexpr int sideInset = 16;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int columnWidth(int width) const;

    StyledText *m_title;
    StyledText *m_hint;
    QWidget *m_action;
    QWidget *m_column;
};

} // namespace vt
