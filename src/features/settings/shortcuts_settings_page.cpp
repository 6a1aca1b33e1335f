/*
 * Builds a read-only settings page from the terminal's shortcut table. The page's constructor does
 * the work once: it puts the note on top, adds a row for each table entry and hands the finished
 * column to settingsColumn for scrolling. A row pairs a key cap with its label and draws its own
 * separator. Keys and labels go through platformKeys before they reach a row, so the row and cap
 * just measure and paint the text they get.
 */
#include "features/settings/shortcuts_settings_page.h"

#include "features/settings/settings_layout.h"
#include "features/terminal/terminal_shortcuts.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/column.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace vt {

namespace {

// Shared by the cap's sizeHint and paintEvent, so the text is measured in the same font it is
// drawn in.
TextStyle capStyle(const QWidget *context)
{
    return kestrowText(context, 13, Tokens::c(context).text, false, 600);
}

// One row: the cap, the label, and the line under it.
class ShortcutRow : public QWidget
{
public:
    ShortcutRow(const QString &keys, const QString &label, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        // The bottom margin is one pixel larger than the top one, leaving room for the separator
        // that paintEvent draws in the last pixel row.
        row->setContentsMargins(0, 10, 0, 11);
        row->setSpacing(0);
        auto *keysBox = new QWidget(this);
        // A fixed width keeps the labels of all rows on one left edge, however wide each cap is.
        keysBox->setFixedWidth(ShortcutsSettingsPage::keysWidth);
        auto *keysRow = new QHBoxLayout(keysBox);
        keysRow->setContentsMargins(0, 0, 0, 0);
        auto *cap = new ShortcutKeyCap(keys, keysBox);
        cap->setObjectName(QStringLiteral("shortcutKeys"));
        keysRow->addWidget(cap);
        keysRow->addStretch(1);
        row->addWidget(keysBox);
        auto *text = new StyledText(label, this);
        text->size(14).role(&Sem::textSub).wrap();
        text->setObjectName(QStringLiteral("shortcutLabel"));
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), Tokens::c(this).line);
    }
};

} // namespace

ShortcutKeyCap::ShortcutKeyCap(const QString &keys, QWidget *parent)
    : QWidget(parent)
    , m_keys(keys)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(keys);
}

QSize ShortcutKeyCap::sizeHint() const
{
    const QFontMetricsF fm(capStyle(this).font());
    // The 16 pixels are 8 on either side, matching the x of 8 in paintEvent: an advance of 30.2
    // gives 31 + 16 = 47.
    return {int(std::ceil(fm.horizontalAdvance(m_keys))) + 16, int(std::ceil(fm.height())) + 6};
}

void ShortcutKeyCap::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that a one-pixel border stays inside the widget and falls
    // on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedBox(p, box, 5, sem.sunken, sem.lineStrong);
    drawTextLine(p, capStyle(this), 8, box.center().y(), m_keys);
}

ShortcutsSettingsPage::ShortcutsSettingsPage(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutsSettings"));
    auto *content = new QWidget;
    auto *column = tightColumn(content);
    // Super is the key the caps call ⌘, and desktops keep some of its combinations for themselves.
    StyledText *note = settingsHint(context.l10n.shortcutsSuperNote(), content);
    note->setObjectName(QStringLiteral("shortcutsSuperNote"));
    column->addWidget(note);
    column->addSpacing(6);
    for (const TermShortcut &shortcut : terminalShortcuts())
        column->addWidget(
            new ShortcutRow(platformKeys(shortcut.keys), platformKeys(shortcut.label(context.l10n)), content));
    column->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(settingsColumn(content, maxWidth, this));
}

} // namespace vt
