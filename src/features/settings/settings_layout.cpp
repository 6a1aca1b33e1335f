/*
 * Lays out the settings area: a header, a fixed-width list of sections on the left and a page
 * stack on the right, plus two helpers that pages use for their scrolling column and hint texts.
 * Clicking an entry only asks the router to go to that section's path; the highlight moves when
 * setSection() is called. The outer padding follows the window's width and is set on resize.
 */
#include "features/settings/settings_layout.h"

#include "features/shell/page_stack.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vt {

namespace {

// The vault case leaves the switch and shares the final return, so the function returns a label on
// every path. A new section needs a case here and in sectionIcon(), or it would appear as the
// vault.
QString sectionLabel(SettingsSection section, const AppLocalizations &l10n)
{
    switch (section) {
    case SettingsSection::general:
        return l10n.settingsGeneral();
    case SettingsSection::terminal:
        return l10n.settingsTerminal();
    case SettingsSection::shortcuts:
        return l10n.settingsShortcuts();
    case SettingsSection::account:
        return l10n.settingsAccount();
    case SettingsSection::vault:
        break;
    }
    return l10n.settingsVault();
}

ShellIcon sectionIcon(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general:
        return ShellIcon::settings;
    case SettingsSection::terminal:
        return ShellIcon::terminal;
    case SettingsSection::shortcuts:
        return ShellIcon::keyboard;
    case SettingsSection::account:
        return ShellIcon::person;
    case SettingsSection::vault:
        break;
    }
    return ShellIcon::lock;
}

} // namespace

// --- SettingsEntry ---

SettingsEntry::SettingsEntry(SettingsSection section, const QString &label, QWidget *parent)
    : TapTarget(parent)
    , m_section(section)
    , m_label(label)
{
    // The height is fixed while the width follows the list. The label is painted by hand, so it is
    // also given as the accessible name.
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
}

// The highlight is only painted, so the state is also put into the accessible description, which
// is emptied again on deselection.
void SettingsEntry::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void SettingsEntry::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_selected)
        paintRoundedBox(p, box, 8, sem.accentBg, QColor());
    // Painted over the selection fill but under the icon and label, so the state tint doesn't
    // cover them.
    paintStateLayer(p, box, 8, sem);
    const QColor color = m_selected ? sem.accent : sem.textSub;
    const qreal cy = box.height() / 2;
    // Centres the 15 pixel icon: at the fixed height of 32, cy is 16 and the icon runs from 8.5 to
    // 23.5.
    paintShellIcon(p, sectionIcon(m_section), QRectF(10, cy - 7.5, 15, 15), color);
    // Left inset, icon and gap add up to 33. An entry 200 wide leaves 200 - 33 - 8 = 159 for the
    // label.
    const qreal x = 10 + 15 + 8;
    drawTextLine(p, kestrowText(this, 13, color, false, m_selected ? 500 : 400), x, cy, m_label, box.width() - x - 8);
}

// --- SettingsLayout ---

SettingsLayout::SettingsLayout(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsLayout"));
    const AppLocalizations &l10n = context.l10n;
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    auto *header = new PageHeader(l10n.settingsTitle(), l10n.settingsSubtitle(), nullptr, this);
    header->setObjectName(QStringLiteral("settingsHeader"));
    m_column->addWidget(header);
    m_column->addSpacing(20);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto *list = new QWidget(this);
    list->setObjectName(QStringLiteral("settingsSections"));
    list->setFixedWidth(listWidth);
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(2);
    // Copied so that the click handlers don't depend on the context; it may be empty, which they
    // check.
    const Navigate go = context.go;
    for (SettingsSection::Value section : SettingsSection::all) {
        auto *entry = new SettingsEntry(section, sectionLabel(section, l10n), list);
        entry->setObjectName(QStringLiteral("settingsEntry_") + SettingsSection(section).segment());
        connect(entry, &QAbstractButton::clicked, this, [go, section] {
            // The router keeps no history, so going there replaces the location.
            if (go)
                go(QUrl(SettingsSection(section).path()));
        });
        entries->addWidget(entry);
        // The section's numeric value is the array index, so the values have to fit the array.
        // Each slot must be filled, because setSection() goes through all of them without a null
        // check.
        m_entries[std::size_t(section)] = entry;
    }
    entries->addStretch(1);
    row->addWidget(list);
    m_pages = new PageStack(this);
    m_pages->setObjectName(QStringLiteral("settingsPages"));
    row->addWidget(m_pages, 1);
    m_column->addLayout(row, 1);
    // Has to come after the loop that creates the entries.
    setSection(SettingsSection::general);
}

// Marks the matching entry and clears the rest. It doesn't touch the page stack, so showing the
// matching page is up to the caller.
void SettingsLayout::setSection(SettingsSection section)
{
    m_section = section;
    for (SettingsEntry *entry : m_entries)
        entry->setSelected(entry->section() == section);
}

// Padding is chosen by the width of the whole window, not of this widget. The bottom is zero so
// that pages scroll right to the edge; settingsColumn() puts its 18 pixels of end space inside the
// scrolled content instead.
void SettingsLayout::resizeEvent(QResizeEvent *)
{
    QMargins padding = pagePadding(window()->width());
    padding.setBottom(0);
    if (m_column->contentsMargins() != padding)
        m_column->setContentsMargins(padding);
}

// Sets the maximum width on `content` itself and moves it into the scroll body. With a maximum of
// 620, a 900 wide area shows it 620 wide at the start side, and a 500 wide area shows it at 500.
// The stretch below keeps short content at the top.
QScrollArea *settingsColumn(QWidget *content, int maxWidth, QWidget *parent)
{
    auto *body = new ScrollBody;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 18);
    column->setSpacing(0);
    content->setMaximumWidth(maxWidth);
    // Without an alignment the content fills the width up to its maximum, from the start.
    column->addWidget(content);
    column->addStretch(1);
    return verticalScroll(body, parent);
}

// The text may be empty at first and set later, as the close hint of the general page does.
StyledText *settingsHint(const QString &text, QWidget *parent)
{
    auto *hint = new StyledText(text, parent);
    hint->size(13).lineHeight(1.5).role(&Sem::muted).wrap();
    return hint;
}

} // namespace vt
