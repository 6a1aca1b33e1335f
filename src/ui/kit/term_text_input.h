#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vt {

class Halo;
struct Sem;

// The kind of text a field asks for; a hint to input methods, it restricts nothing.
enum class TermKeyboardType { text, number, email, url };

struct TermTextInputOptions {
    QString hint; // placeholder while empty; empty: none
    bool obscure = false;
    bool error = false;
    bool autofocus = false; // take focus when first shown
    TermKeyboardType keyboardType = TermKeyboardType::text;
    std::function<void(const QString &)> onSubmitted; // Return in the field
    std::optional<int> maxLength;                     // input beyond it is refused; no counter
};

// The app's single-line text field: a `surface` box 40 high (radius 8, 12 of inner space) around a
// borderless `QLineEdit` in size 14. The border is `danger` in the error look, `accent` while the
// field has focus, else `lineStrong`; with focus a solid 3-wide ring (`focusRing`, or `danger` at
// 25 % in the error look) lies around the box, outside its layout size (see `Halo`). Hidden text shows "•" per
// character. The text lives in the field: pages read `text()` and listen to `textChanged`. UI
// thread.
class TermTextInput : public QWidget
{
    Q_OBJECT
public:
    using Options = TermTextInputOptions;

    explicit TermTextInput(Options options = {}, QWidget *parent = nullptr);
    ~TermTextInput() override;

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

    void setError(bool error);
    bool hasError() const { return m_options.error; }
    void setHint(const QString &hint);
    void setOnSubmitted(std::function<void(const QString &)> onSubmitted);
    // True while the field itself holds keyboard focus.
    bool hasFieldFocus() const;

    QSize sizeHint() const override { return {240, boxHeight}; }
    QSize minimumSizeHint() const override { return {64, boxHeight}; }

    static constexpr int boxHeight = 40;
    static constexpr int ringWidth = 3;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyLook();

    Options m_options;
    QLineEdit *m_edit = nullptr;
    QPointer<Halo> m_ring; // while the field has focus
    bool m_autofocusDone = false;
};

// The look of an editor inside a field box, shared by the kit's text fields: `text`, a `faint`
// placeholder and a see-through base, in `font`.
void styleFieldEditor(QWidget *editor, const Sem &sem, const QFont &font);
// Keeps `ring` around `box` in `color` while `on` (made when first needed), else deletes it.
void keepFocusRing(QPointer<Halo> &ring, QWidget *box, bool on, const QColor &color);

} // namespace vt
