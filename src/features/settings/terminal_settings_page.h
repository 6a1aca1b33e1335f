#pragma once

#include "domain/models/terminal_prefs.h"
#include "features/shell/shell_context.h"
#include "ui/kit/tap_target.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace vt {

class AppSettings;
class StyledText;
class TermFieldPickerBase;
class TermFieldStepper;
class TermSwitch;
class TerminalPreview;
template<typename T>
class TermFieldPicker;
template<typename T>
class TermSegmented;

// A card for one terminal theme: filled with that theme's screen background, a sample line in its
// colours and the title under it in its main text colour; a hairline border, or a 2-px accent
// border while selected. The colours are the theme's own, whatever the app's look. Announced as a
// checkable button named by its title. UI thread.
class TerminalThemeCard : public TapTarget
{
    Q_OBJECT
public:
    TerminalThemeCard(TerminalThemeName theme, const QString &title, bool selected, std::function<void()> onTap,
                      QWidget *parent = nullptr);

    TerminalThemeName theme() const { return m_theme; }
    const QString &title() const { return m_title; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TerminalThemeName m_theme;
    QString m_title;
};

// The preview's frame on the page: 300 high, rounded (radius 16) with a hairline border; the
// corners outside the rounding show the page. UI thread.
class TerminalPreviewFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int frameHeight = 300;
    static constexpr int radius = 16;

    explicit TerminalPreviewFrame(TerminalPreview *preview, QWidget *parent = nullptr);
    TerminalPreview *preview() const { return m_preview; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    TerminalPreview *m_preview;
    QWidget *m_edge;
};

// The terminal settings: theme cards, font and size, line height and scrollback, cursor, blink,
// bell, Option as Meta and the production-paste question, beside (or, on a narrow page, above)
// a live preview. Every control changes one field through `AppSettings::updateTerminal`; the page
// and the preview show what the settings then hold, also after changes made elsewhere. Borrows
// the context's services; UI thread.
class TerminalSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 816;
    static constexpr int columnWidth = 380;
    static constexpr int wideGap = 28;
    static constexpr int narrowGap = 24;
    static constexpr int pairGap = 12;
    static constexpr int cardGap = 8;

    explicit TerminalSettingsPage(const ShellContext &context, QWidget *parent = nullptr);

    TerminalThemeCard *themeCard(TerminalThemeName theme) const { return m_cards[int(theme)]; }
    TermFieldPicker<QString> *fontPicker() const { return m_font; }
    TermFieldStepper *sizeStepper() const { return m_size; }
    TermFieldStepper *lineHeightStepper() const { return m_lineHeight; }
    TermFieldPicker<std::int64_t> *scrollbackPicker() const { return m_scrollback; }
    TermSegmented<TerminalCursor> *cursorControl() const { return m_cursor; }
    TermSwitch *blinkSwitch() const { return m_blink; }
    TermSegmented<TerminalBell> *bellControl() const { return m_bell; }
    TermSwitch *metaSwitch() const { return m_meta; }
    TermSwitch *pasteSwitch() const { return m_paste; }
    TerminalPreview *preview() const { return m_preview; }
    QWidget *settingsPane() const { return m_settingsPane; }
    QWidget *previewPane() const { return m_previewPane; }

    // The line height as shown: two decimals, one trailing zero dropped (1.45, 1.5, 1.0).
    static QString lineHeightText(double lineHeight);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void refresh();
    void change(const TerminalPrefs::Changes &changes);
    void arrange();

    QPointer<AppSettings> m_settings;
    TerminalThemeCard *m_cards[2];
    TermFieldPicker<QString> *m_font;
    TermFieldStepper *m_size;
    TermFieldStepper *m_lineHeight;
    TermFieldPicker<std::int64_t> *m_scrollback;
    TermSegmented<TerminalCursor> *m_cursor;
    TermSwitch *m_blink;
    TermSegmented<TerminalBell> *m_bell;
    TermSwitch *m_meta;
    TermSwitch *m_paste;
    TerminalPreview *m_preview;
    QWidget *m_settingsPane;
    QWidget *m_previewPane;
    QBoxLayout *m_columns;
};

} // namespace vt
