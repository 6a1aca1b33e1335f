#pragma once

#include <QWidget>

#include <functional>

namespace vt {

class StyledText;
class TermButton;

// The bar a list shows above itself while rows are chosen: `accentBg` (radius 12, 14/6 of inner
// space, 8 of space below) with the count text in semibold `accent`, "고르기 풀기" calling
// `onClear` and the primary "일괄 수정" calling `onBatchEdit`. The button texts come from the
// catalogue above the bar. Hidden while nothing is chosen, it keeps its space, so showing it
// never moves the list. UI thread.
class TermSelectionBar : public QWidget
{
    Q_OBJECT
public:
    TermSelectionBar(const QString &text, std::function<void()> onBatchEdit, std::function<void()> onClear,
                     QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    TermButton *clearButton() const { return m_clear; }
    TermButton *batchEditButton() const { return m_batchEdit; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    void applyTexts();

    StyledText *m_text;
    TermButton *m_clear;
    TermButton *m_batchEdit;
};

} // namespace vt
