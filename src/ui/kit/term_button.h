#pragma once

#include <QAbstractButton>
#include <QIcon>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vt {

enum class TermButtonKind { normal, primary, danger, dangerFilled };

struct TermButtonOptions {
    std::function<void()> onPressed; // absent: disabled
    bool primary = false;            // with no kind: primary or normal
    QIcon icon;                      // shown before the label
    bool wide = false;               // large, fills the available width
    bool busy = false;
    std::optional<TermButtonKind> kind; // overrides `primary`
    bool small = false;
};

// The app's text button in one of four kinds and three sizes. Drawn from its settings and the
// current `Sem` set only. Without an `onPressed` callback it is disabled and drawn at half
// opacity; while busy a spinner replaces the icon and taps are ignored, at full opacity.
// Keyboard focus and activation work as for any button while it is enabled. UI thread.
class TermButton : public QAbstractButton
{
    Q_OBJECT
public:
    using Options = TermButtonOptions;

    explicit TermButton(const QString &label, Options options = {}, QWidget *parent = nullptr);
    ~TermButton() override;

    const QString &label() const { return m_label; }
    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    bool hasCallback() const { return bool(m_options.onPressed); }
    void setBusy(bool busy);
    bool isBusy() const { return m_options.busy; }
    void setButtonIcon(const QIcon &icon);

    TermButtonKind resolvedKind() const;
    bool isWide() const { return m_options.wide; }
    bool isSmall() const { return m_options.small; }

    // Geometry and type of the look, as laid out.
    int buttonHeight() const;
    int horizontalPadding() const;
    int labelSize() const;
    int labelWeight() const;
    // What sits before the label: nothing, the icon or the spinner.
    enum class Lead { none, icon, spinner };
    Lead lead() const;
    // Opacity the button is drawn with: 0.5 without a callback, else 1.
    qreal drawnOpacity() const { return hasCallback() ? 1.0 : 0.5; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void press();
    void applyState();
    void updateShadow();
    void updateSpinner();

    QString m_label;
    Options m_options;
    QVariantAnimation *m_spin = nullptr;
    qreal m_spinAngle = 0;
    bool m_keyboardFocus = false; // the focus ring shows only when focus came from the keyboard
};

} // namespace vt
