#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace vt {

class Halo;

struct TermTextAreaOptions {
    QString hint; // placeholder while empty
    int minLines = 2;
    int maxLines = 5; // grows with its text from `minLines` to here, then scrolls
    bool mono = false;
    bool autofocus = false;
};

// The multi-line sibling of `TermTextInput`: the same `surface` box (radius 8, `lineStrong`
// border, `accent` with focus and the focus ring) around a borderless plain-text editor in size
// 14 (or "D2Coding" 13 when mono) that grows with its lines between the two limits. Tab moves the
// focus on instead of typing a tab. The text lives in the editor; `clear` also drops its undo
// history, so text removed there is not kept. UI thread.
class TermTextArea : public QWidget
{
    Q_OBJECT
public:
    using Options = TermTextAreaOptions;

    explicit TermTextArea(Options options = {}, QWidget *parent = nullptr);
    ~TermTextArea() override;

    QString text() const;
    void setText(const QString &text);
    // Empties the text and the editor's undo history.
    void clear();
    QPlainTextEdit *editor() const { return m_edit; }
    bool hasFieldFocus() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyLook();
    int heightFor(int lines) const;
    int lineHeight() const;

    Options m_options;
    QPlainTextEdit *m_edit;
    QPointer<Halo> m_ring;
    bool m_autofocusDone = false;
};

} // namespace vt
