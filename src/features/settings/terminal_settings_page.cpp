/*
 * Shows the terminal preferences as a column of controls next to a live preview, and writes edits
 * back to the shared settings. Control flows in a loop: a control calls change, which updates
 * AppSettings; the watch set up in the constructor then calls refresh, which copies the stored
 * preferences into the controls and the preview. So AppSettings holds the state, and the page
 * keeps no copy of it. Without an AppSettings service the page shows default preferences and
 * change does nothing. On resizing, arrange switches between side by side and stacked columns. The
 * theme cards and the preview frame paint or clip themselves and know nothing of the settings.
 */
#include "features/settings/terminal_settings_page.h"

#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "features/settings/settings_layout.h"
#include "features/terminal/terminal_preview.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/column.h"
#include "ui/kit/rounded_corners.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_field_stepper.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_segmented.h"
#include "ui/kit/term_switch.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/terminal_look.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace vt {

namespace {

// Both sizeHint and paintEvent of the card work from these values; a number changed in just one of
// those places would move the text out of the measured height.
constexpr int themeCardPadding = 14;
constexpr int themeCardTitleGap = 6;
constexpr qreal themeCardRadius = 12;

// The sample line has a font of its own, fixed at size 12, so the cards stay the same when the
// user picks another terminal font or size.
QFont themeCardSampleFont()
{
    TextStyle style;
    style.families = QStringList{QStringLiteral("D2Coding")} + TerminalLook::fallbackFamilies();
    style.size = 12;
    return style.font();
}

QFont themeCardTitleFont(const QWidget *context)
{
    TextStyle style = termThemeOf(context).textTheme.bodyMedium;
    style.size = 12;
    style.weight = 600;
    return style.font();
}

// Starts from default preferences and sets just the theme, so a card shows its theme's colours
// independently of what the user has stored.
TerminalLook themeCardLook(TerminalThemeName theme)
{
    return TerminalLook(TerminalPrefs().copyWith({.theme = theme}));
}

// The page's scroll body. Its height is the least its layout needs: nothing in the page wraps, so
// the height cannot come from a height for width.
class TerminalSettingsBody : public ScrollBody
{
public:
    // Takes the height from the layout's minimum and reports a width of 0, so the body itself asks
    // for no least width. Before a layout is installed the height is 0 too.
    QSize minimumSizeHint() const override { return {0, layout() ? layout()->minimumSize().height() : 0}; }
};

} // namespace

// The selected state is the button's own checked state, so accessibility and painting read the
// same flag. The callback is moved into the click connection, and an empty one makes a click do
// nothing beyond the button's own handling.
TerminalThemeCard::TerminalThemeCard(TerminalThemeName theme, const QString &title, bool selected,
                                     std::function<void()> onTap, QWidget *parent)
    : TapTarget(parent)
    , m_theme(theme)
    , m_title(title)
{
    setObjectName(QStringLiteral("themeCard_%1").arg(terminalThemeNameText(theme)));
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

// refresh calls this on both cards after every settings change, so the early return spares a
// repaint for a card whose state stays as it was.
void TerminalThemeCard::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    update();
}

// Adds up the same parts that paintEvent stacks: padding, sample line, gap, title, padding. With
// line heights of 15.2 and 14.5 that is 28 + 15.2 + 6 + 14.5 = 63.7, rounded up to 64 so that no
// fraction of a line is cut off.
QSize TerminalThemeCard::sizeHint() const
{
    const QFontMetricsF sample(themeCardSampleFont());
    const QFontMetricsF title(themeCardTitleFont(this));
    const qreal height = 2 * themeCardPadding + sample.height() + themeCardTitleGap + title.height();
    return QSize(180, int(std::ceil(height)));
}

// The card may shrink in width to 120, but its height stays that of sizeHint, since both text
// lines are needed in full.
QSize TerminalThemeCard::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

void TerminalThemeCard::paintEvent(QPaintEvent *)
{
    const TerminalLook look = themeCardLook(m_theme);
    const TermPalette &palette = look.palette();
    const Sem &own = look.sem();
    // Two sets of colours are in use: the theme's own for the background and text, and the page's
    // for the border and the state layer, which have to fit the surroundings of the card.
    const Sem &page = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const qreal border = selected ? 2 : 1;
    // A pen is centred on the outline, so the box moves in by half the pen width to keep the
    // stroke inside the widget: 1 pixel for the selected border of 2, 0.5 for the plain border of
    // 1.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(selected ? page.accent : page.line, border));
    p.setBrush(palette.bg);
    p.drawRoundedRect(box, themeCardRadius, themeCardRadius);

    const QFont sampleFont = themeCardSampleFont();
    const QFontMetricsF sample(sampleFont);
    p.setFont(sampleFont);
    qreal x = themeCardPadding;
    // drawText at a point takes the baseline, not the top of the line, hence the ascent on top of
    // the padding.
    const qreal baseline = themeCardPadding + sample.ascent();
    const std::pair<QString, QColor> parts[] = {{QStringLiteral("$ "), palette.fg},
                                                 {QStringLiteral("ok "), palette.green},
                                                  {QStringLiteral("~ "), palette.blue},
                                                   {QStringLiteral("✦"), palette.magenta}};
    for (const auto &[text, colour] : parts) {
        p.setPen(colour);
        p.drawText(QPointF(x, baseline), text);
        // Each part starts where the one before ended. The trailing spaces in the strings count in
        // the advance and make the gaps between the colours.
        x += sample.horizontalAdvance(text);
    }

    const QFont titleFont = themeCardTitleFont(this);
    const QFontMetricsF title(titleFont);
    p.setFont(titleFont);
    p.setPen(own.text);
    p.drawText(QPointF(themeCardPadding, themeCardPadding + sample.height() + themeCardTitleGap + title.ascent()),
               m_title);
    // Painted last so that it lies over the background and both text lines.
    paintStateLayer(p, box, themeCardRadius, page);
}

// The edge widget is created in the initializer list, before the preview becomes a child, so the
// preview would be stacked above it. Raising the edge puts it back on top, where it can cover the
// preview's square corners.
TerminalPreviewFrame::TerminalPreviewFrame(TerminalPreview *preview, QWidget *parent)
    : QWidget(parent)
    , m_preview(preview)
    , m_edge(new RoundedCorners(radius, false, this))
{
    setObjectName(QStringLiteral("terminalPreviewFrame"));
    preview->setParent(this);
    setFixedHeight(frameHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edge->raise();
}

// The frame has no layout, so this is where the preview and the edge get their size. Both must
// fill the same rectangle, or the rounding would no longer meet the preview's corners.
void TerminalPreviewFrame::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_preview->setGeometry(rect());
    m_edge->setGeometry(rect());
    m_edge->raise();
}

// The value is formatted with two decimals first, and then at most one zero is cut: 1.45 stays
// "1.45", 1.5 goes from "1.50" to "1.5", and 1 from "1.00" to "1.0". Cutting once, not in a loop,
// keeps a digit after the point.
QString TerminalSettingsPage::lineHeightText(double lineHeight)
{
    QString text = QString::number(std::round(lineHeight * 100) / 100, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

// Creates the controls from the current preferences. Order counts: each call to pair, space or
// addWidget appends to the column, so the code order is the order on screen, and refresh may run
// only once all the controls and the preview exist.
TerminalSettingsPage::TerminalSettingsPage(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_settings(context.services.find<AppSettings>())
{
    setObjectName(QStringLiteral("terminalSettings"));
    const AppLocalizations &l10n = context.l10n;
    const TerminalPrefs now = m_settings ? m_settings->terminal() : TerminalPrefs();

    auto *content = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_columns->setSpacing(wideGap);
    m_columns->setContentsMargins(0, 0, 0, 0);

    m_settingsPane = new QWidget(content);
    m_settingsPane->setObjectName(QStringLiteral("terminalSettingsColumn"));
    m_settingsPane->setFixedWidth(columnWidth);
    auto *column = tightColumn(m_settingsPane);
    // Puts a label above a control in a box of their own and makes that box the control's parent.
    // The pickers and steppers are created without a parent and get their owner here.
    const auto field = [](const QString &label, QWidget *control, QWidget *parent) {
        auto *box = new QWidget(parent);
        auto *layout = tightColumn(box);
        layout->addWidget(new TermLabel(label, box));
        layout->addWidget(control);
        control->setParent(box);
        return box;
    };
    // Equal stretch factors split the row evenly between the two fields, whatever their contents
    // ask for.
    const auto pair = [&](QWidget *left, QWidget *right) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(pairGap);
        row->addWidget(left, 1);
        row->addWidget(right, 1);
        column->addLayout(row);
    };
    const auto space = [&] { column->addSpacing(20); };

    column->addWidget(new TermLabel(l10n.fieldTermTheme(), m_settingsPane));
    auto *cards = new QHBoxLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(cardGap);
    for (TerminalThemeName theme : {TerminalThemeName::night, TerminalThemeName::day}) {
        // The enum value serves as the array index, here and in themeCard, so it has to stay
        // within the two slots of m_cards. refresh walks the whole array, so both slots must be
        // filled before it runs.
        m_cards[int(theme)] = new TerminalThemeCard(
            theme, theme == TerminalThemeName::night ? l10n.valueTermNight() : l10n.valueTermDay(),
            now.theme() == theme, [this, theme] { change({.theme = theme}); }, m_settingsPane);
        cards->addWidget(m_cards[int(theme)], 1);
    }
    column->addLayout(cards);
    space();

    m_font = new TermFieldPicker<QString>(
        now.fontFamily(), TerminalPrefs::fontFamilies,
        [this](const QString &family) { change({.fontFamily = family}); },
        [](const QString &family) { return family; });
    m_font->setObjectName(QStringLiteral("terminalFont"));
    // The stepper works in doubles, so the size is rounded to a whole number for display; the
    // stored value is what onChanged passes on.
    m_size = new TermFieldStepper(now.fontSize(),
                                  {.minimum = TerminalPrefs::minFontSize,
                                   .maximum = TerminalPrefs::maxFontSize,
                                   .step = 1,
                                   .textOf = [](double size) { return QString::number(std::lround(size)); },
                                   .onChanged = [this](double size) { change({.fontSize = size}); },
                                   .minusTip = l10n.stepperLess(),
                                   .plusTip = l10n.stepperMore()});
    m_size->setObjectName(QStringLiteral("terminalSize"));
    pair(field(l10n.fieldFontFamily(), m_font, m_settingsPane), field(l10n.fieldFontSize(), m_size, m_settingsPane));
    space();

    m_lineHeight = new TermFieldStepper(now.lineHeight(),
                                        {.minimum = TerminalPrefs::minLineHeight,
                                         .maximum = TerminalPrefs::maxLineHeight,
                                         .step = 0.05,
                                         .textOf = [](double height) { return lineHeightText(height); },
                                         .onChanged = [this](double height) { change({.lineHeight = height}); },
                                         .minusTip = l10n.stepperLess(),
                                         .plusTip = l10n.stepperMore()});
    m_lineHeight->setObjectName(QStringLiteral("terminalLineHeight"));
    const QList<std::int64_t> scrollbacks(TerminalPrefs::scrollbackChoices.begin(),
                                          TerminalPrefs::scrollbackChoices.end());
    // The text function refers to the context's localizations instead of copying them, so that
    // object has to live as long as the picker may ask for a text.
    m_scrollback = new TermFieldPicker<std::int64_t>(
        now.scrollback(), scrollbacks, [this](const std::int64_t &lines) { change({.scrollback = lines}); },
        [&l10n](const std::int64_t &lines) { return l10n.scrollbackLines(lines); });
    m_scrollback->setObjectName(QStringLiteral("terminalScrollback"));
    pair(field(l10n.fieldLineHeight(), m_lineHeight, m_settingsPane),
         field(l10n.fieldScrollback(), m_scrollback, m_settingsPane));
    space();

    column->addWidget(new TermLabel(l10n.fieldCursor(), m_settingsPane));
    m_cursor = new TermSegmented<TerminalCursor>(
        now.cursor(),
        {{TerminalCursor::block, l10n.valueCursorBlock()},
         {TerminalCursor::underline, l10n.valueCursorUnderline()},
         {TerminalCursor::bar, l10n.valueCursorBar()}},
        [this](const TerminalCursor &cursor) { change({.cursor = cursor}); }, false, m_settingsPane);
    m_cursor->setObjectName(QStringLiteral("terminalCursor"));
    column->addWidget(m_cursor, 0, Qt::AlignLeft);
    space();

    m_blink = new TermSwitch(
        now.cursorBlink(), [this](bool on) { change({.cursorBlink = on}); }, l10n.fieldCursorBlink(), m_settingsPane);
    m_blink->setObjectName(QStringLiteral("terminalBlink"));
    column->addWidget(m_blink, 0, Qt::AlignLeft);
    space();

    column->addWidget(new TermLabel(l10n.fieldBell(), m_settingsPane));
    m_bell = new TermSegmented<TerminalBell>(
        now.bell(),
        {{TerminalBell::off, l10n.valueOff()},
         {TerminalBell::flash, l10n.valueBellFlash()},
         {TerminalBell::sound, l10n.valueBellSound()}},
        [this](const TerminalBell &bell) { change({.bell = bell}); }, false, m_settingsPane);
    m_bell->setObjectName(QStringLiteral("terminalBell"));
    column->addWidget(m_bell, 0, Qt::AlignLeft);
    space();

    m_meta = new TermSwitch(
        now.optionAsMeta(), [this](bool on) { change({.optionAsMeta = on}); }, platformKeys(l10n.fieldOptionAsMeta()),
        m_settingsPane);
    m_meta->setObjectName(QStringLiteral("terminalMeta"));
    column->addWidget(m_meta, 0, Qt::AlignLeft);
    column->addSpacing(12);
    m_paste = new TermSwitch(
        now.confirmProductionPaste(), [this](bool on) { change({.confirmProductionPaste = on}); },
        l10n.fieldConfirmPaste(), m_settingsPane);
    m_paste->setObjectName(QStringLiteral("terminalConfirmPaste"));
    column->addWidget(m_paste, 0, Qt::AlignLeft);
    // Takes up spare height, so the controls stay together at the top when the preview column is
    // taller.
    column->addStretch(1);

    m_previewPane = new QWidget(content);
    m_previewPane->setObjectName(QStringLiteral("terminalPreviewColumn"));
    auto *previewColumn = tightColumn(m_previewPane);
    previewColumn->addWidget(new TermLabel(l10n.terminalPreviewLabel(), m_previewPane));
    m_preview = new TerminalPreview(TerminalLook(now));
    previewColumn->addWidget(new TerminalPreviewFrame(m_preview, m_previewPane));
    previewColumn->addStretch(1);

    m_columns->addWidget(m_settingsPane);
    // Only the preview has a stretch factor, so it takes the width the fixed settings pane leaves:
    // of 816 pixels, 816 - 380 - 28 = 408 at the most.
    m_columns->addWidget(m_previewPane, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new TerminalSettingsBody;
    auto *bodyColumn = tightColumn(body);
    bodyColumn->setContentsMargins(0, 0, 0, 18);
    bodyColumn->addWidget(content);
    bodyColumn->addStretch(1);
    outer->addWidget(verticalScroll(body, this));

    // Changes made through this page come back by the same route as changes made elsewhere, which
    // is why the control callbacks don't update the preview themselves.
    context.services.watch<AppSettings>(this, [this] { refresh(); });
    refresh();
    // A new widget has Qt's default width, which is below wideFrom, so the columns start out
    // stacked; resizeEvent rearranges them once the real width is known.
    arrange();
}

// The edit is applied to the preferences that updateTerminal passes in, not to a copy the page
// read earlier, so fields changed in the meantime are kept. The lambda borrows `changes`, often a
// temporary of the caller, and is valid only during this call.
void TerminalSettingsPage::change(const TerminalPrefs::Changes &changes)
{
    if (m_settings)
        m_settings->updateTerminal([&changes](const TerminalPrefs &now) { return now.copyWith(changes); });
}

// Sets every control and not just the one that changed, since the watch does not say which field
// is new. m_settings is a QPointer, so if the settings object is gone the page falls back to
// default preferences.
void TerminalSettingsPage::refresh()
{
    const TerminalPrefs now = m_settings ? m_settings->terminal() : TerminalPrefs();
    for (TerminalThemeCard *card : m_cards)
        card->setSelected(card->theme() == now.theme());
    m_font->setValue(now.fontFamily());

    m_size->setValue(now.fontSize());
    m_lineHeight->setValue(now.lineHeight());
    m_scrollback->setValue(now.scrollback());
    m_cursor->setValue(now.cursor());
    m_blink->setValue(now.cursorBlink());
    m_bell->setValue(now.bell());
    m_meta->setValue(now.optionAsMeta());
    m_paste->setValue(now.confirmProductionPaste());
    m_preview->setLook(TerminalLook(now));
}

void TerminalSettingsPage::arrange()
{
    const bool wide = width() >= wideFrom;
    const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resizes don't cross the limit and end here. Direction and spacing are set together, in
    // the constructor as well as below, so an unchanged direction means that the spacing is right
    // too. A width of 815 stacks the columns, 816 puts them side by side.
    if (m_columns->direction() == direction)
        return;
    m_columns->setDirection(direction);
    m_columns->setSpacing(wide ? wideGap : narrowGap);
    // The scroll body sizes itself by the content's new minimum height.
    m_columns->parentWidget()->updateGeometry();
}

void TerminalSettingsPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    arrange();
}

} // namespace vt
