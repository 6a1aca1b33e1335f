/*
 * Holds the table that ties key combinations to terminal actions and turns it into bindings ready
 * to run. The table is built once and knows no page: its actions receive a context when they run.
 * terminalBindings flattens the rows and joins each action to one shared copy of the caller's
 * context. Tab, split and pane actions call the workspace directly, font actions go through the
 * settings, and the rest call optional callbacks from the context.
 */
#include "features/terminal/terminal_shortcuts.h"

#include "app/settings/app_settings.h"
#include "app/terminal/terminal_workspace.h"
#include "l10n/app_localizations.h"

namespace vt {

namespace {

// Out-of-range sizes are clamped by the copy; an equal result saves nothing.
void changeFontSize(AppSettings *settings, const std::function<double(double)> &change)
{
    // Without settings the font shortcuts do nothing. Otherwise the new size is worked out from
    // the preferences handed to the callback, not from a copy read earlier, and the size is the
    // one field set in the changes.
    if (!settings)
        return;
    settings->updateTerminal([&](const TerminalPrefs &prefs) {
        TerminalPrefs::Changes changes;
        changes.fontSize = change(prefs.fontSize());
        return prefs.copyWith(changes);
    });
}

} // namespace

// Adds the steps to the current size, so a size of 13 with -1 asks for 12. Zero steps return
// before the settings are touched.
void stepFontSize(AppSettings *settings, int steps)
{
    if (steps != 0)
        changeFontSize(settings, [steps](double size) { return size + steps; });
}

namespace {

// Calling an empty std::function throws, so callbacks the page left out are skipped here.
void call(const std::function<void()> &action)
{
    if (action)
        action();
}

QKeyCombination ctrlShift(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key);
}

// The order of the rows here is the order callers see. The actions capture no page or workspace,
// which is what lets a single table serve every context; a row with an empty binding list still
// carries its keys and label.
std::vector<TermShortcut> buildTable()
{
    using L = const AppLocalizations &;
    using C = const TermShortcutContext &;
    std::vector<TermShortcut> rows;
    // Beside the Super forms of a new tab, a close and a find, the Ctrl+Shift forms Linux terminals
    // keep for the same (never terminal input there).
    rows.push_back({QStringLiteral("⌘T · ⌃⇧T"), [](L l) { return l.shortcutPickHost(); },
                                   {{cmd(Qt::Key_T), [](C c) { call(c.onPickHost); }},
                                    {ctrlShift(Qt::Key_T), [](C c) { call(c.onPickHost); }}}});
    rows.push_back({QStringLiteral("⌘W · ⌃⇧W"), [](L l) { return l.shortcutClosePane(); },
                                   {{cmd(Qt::Key_W), [](C c) { call(c.onClosePane); }},
                                    {ctrlShift(Qt::Key_W), [](C c) { call(c.onClosePane); }}}});
    // Many desktops keep Super+D (the desktop shown): the splits also on Ctrl+Shift+E and O.
    const TermShortcutAction splitRight = [](C c) { c.workspace.split(SplitAxis::right); };
    // Named once because two combinations run it; the same holds for the other named actions
    // below.
    const TermShortcutAction splitDown = [](C c) { c.workspace.split(SplitAxis::down); };
    rows.push_back({QStringLiteral("⌘D · ⌃⇧E"), [](L l) { return l.shortcutSplitRight(); },
                                   {{cmd(Qt::Key_D), splitRight}, {ctrlShift(Qt::Key_E), splitRight}}});
    rows.push_back({QStringLiteral("⇧⌘D · ⌃⇧O"), [](L l) { return l.shortcutSplitDown(); },
                                   {{cmd(Qt::Key_D, true), splitDown}, {ctrlShift(Qt::Key_O), splitDown}}});
    rows.push_back({QStringLiteral("⌘[ · ⌘]"), [](L l) { return l.shortcutTabTurn(); },
                                   {{cmd(Qt::Key_BracketLeft), [](C c) { c.workspace.selectRelative(-1); }},
                                    {cmd(Qt::Key_BracketRight), [](C c) { c.workspace.selectRelative(1); }}}});
    // One row with nine bindings. Key_0 + n relies on the digit keys having consecutive codes, so
    // n = 3 gives Key_3. Each lambda copies n, since it runs long after the loop has ended.
    TermShortcut numbers{QStringLiteral("⌘1 ~ ⌘9"), [](L l) { return l.shortcutTabNumber(); }, {}};
    for (int n = 1; n <= 9; ++n)
        numbers.bindings.push_back({cmd(Qt::Key(Qt::Key_0 + n)), [n](C c) { c.workspace.selectNumber(n); }});
    rows.push_back(std::move(numbers));
    rows.push_back({QStringLiteral("⌥⌘ ← → ↑ ↓"), [](L l) { return l.shortcutMovePane(); },
        {{cmd(Qt::Key_Left, false, true), [](C c) { c.workspace.focusDirection(PaneDirection::left); }},
         {cmd(Qt::Key_Right, false, true), [](C c) { c.workspace.focusDirection(PaneDirection::right); }},
         {cmd(Qt::Key_Up, false, true), [](C c) { c.workspace.focusDirection(PaneDirection::up); }},
         {cmd(Qt::Key_Down, false, true), [](C c) { c.workspace.focusDirection(PaneDirection::down); }}}});
    // Bound to Equal both with and without Shift, because a combination matches only with exactly
    // its modifiers.
    const TermShortcutAction larger = [](C c) { stepFontSize(c.settings, 1); };
    rows.push_back({QStringLiteral("⌘= · ⌘-"), [](L l) { return l.shortcutFontSize(); },
        {{cmd(Qt::Key_Equal), larger},
         {cmd(Qt::Key_Equal, true), larger},
         {cmd(Qt::Key_Minus), [](C c) { stepFontSize(c.settings, -1); }}}});
    // Ignores the current size and takes the one of default-constructed preferences, so the
    // default is not repeated as a number here.
    rows.push_back({QStringLiteral("⌘0"), [](L l) { return l.shortcutFontReset(); },
                                   {{cmd(Qt::Key_0), [](C c) {
                                         changeFontSize(c.settings, [](double) { return TerminalPrefs().fontSize(); });
                                     }}}});
    rows.push_back({QStringLiteral("⌘F · ⌃⇧F"), [](L l) { return l.shortcutFind(); },
                                   {{cmd(Qt::Key_F), [](C c) { call(c.onFind); }},
                                    {ctrlShift(Qt::Key_F), [](C c) { call(c.onFind); }}}});
    // The terminal view copies and selects all itself. Beside the Super forms, the Ctrl+Shift
    // forms every Linux terminal answers (plain Ctrl+C and Ctrl+V stay terminal input), and
    // Shift+Insert for a paste.
    rows.push_back({QStringLiteral("⌘C · ⌃⇧C"), [](L l) { return l.shortcutCopy(); }, {}});
    rows.push_back({QStringLiteral("⌘V · ⌃⇧V · ⇧Insert"), [](L l) { return l.shortcutPaste(); },
                                   {{cmd(Qt::Key_V), [](C c) { call(c.onPaste); }},
                                    {ctrlShift(Qt::Key_V), [](C c) { call(c.onPaste); }},
                                    {QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert), [](C c) { call(c.onPaste); }}}});
    rows.push_back({QStringLiteral("⌘A · ⌃⇧A"), [](L l) { return l.shortcutSelectAll(); }, {}});
    rows.push_back({QStringLiteral("⌘K · ⌃⇧K"), [](L l) { return l.shortcutClear(); },
                                   {{cmd(Qt::Key_K), [](C c) { call(c.onClear); }},
                                    {ctrlShift(Qt::Key_K), [](C c) { call(c.onClear); }}}});
    // ⇧. arrives as "." or, on layouts where it is ">", as ">".
    rows.push_back({QStringLiteral("⇧⌘."), [](L l) { return l.shortcutStopAll(); },
                                   {{cmd(Qt::Key_Period, true), [](C c) { call(c.onStopAll); }},
                                    {cmd(Qt::Key_Greater, true), [](C c) { call(c.onStopAll); }}}});
    rows.push_back({QStringLiteral("⇧⌘I"), [](L l) { return l.shortcutTakeOver(); },
                                   {{cmd(Qt::Key_I, true), [](C c) { call(c.onTakeOver); }}}});
    // The tab keys of Linux terminals beside ⌘[ and ⌘]. Ctrl+Shift+Tab arrives as Backtab.
    const TermShortcutAction previous = [](C c) { c.workspace.selectRelative(-1); };
    // The Ctrl forms turn tabs through the same relative selection as the bracket keys above: -1
    // for the previous tab, 1 for the next.
    const TermShortcutAction next = [](C c) { c.workspace.selectRelative(1); };
    rows.push_back({QStringLiteral("⌃PgUp · ⌃PgDn"), [](L l) { return l.shortcutTabTurnCtrl(); },
                    {{QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp), previous},
                     {QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), next},
                     {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab), previous},
                     {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab), previous},
                     {QKeyCombination(Qt::ControlModifier, Qt::Key_Tab), next}}});
    // The terminal view scrolls back itself, in the normal screen only.
    rows.push_back({QStringLiteral("⇧PgUp · ⇧PgDn"), [](L l) { return l.shortcutScrollback(); }, {}});
    return rows;
}

} // namespace

// Starts from Meta, which Qt reports for the Super key on Linux, and adds the optional modifiers:
// cmd(Key_D, true) is Super+Shift+D and cmd(Key_Left, false, true) is Super+Alt+Left.
QKeyCombination cmd(Qt::Key key, bool shift, bool alt)
{
    Qt::KeyboardModifiers modifiers = Qt::MetaModifier;
    if (shift)
        modifiers |= Qt::ShiftModifier;
    if (alt)
        modifiers |= Qt::AltModifier;
    return QKeyCombination(modifiers, key);
}

const std::vector<TermShortcut> &terminalShortcuts()
{
    // Built on the first call and kept until the program ends, so references to the table and its
    // rows stay valid for callers.
    static const std::vector<TermShortcut> table = buildTable();
    return table;
}

// Flattens the rows, so the tab-number row alone yields nine entries and a row without
// combinations yields none. The context is copied, but its workspace is a reference and its
// settings a plain pointer: both must outlive the returned bindings.
std::vector<TerminalBinding> terminalBindings(const TermShortcutContext &context)
{
    std::vector<TerminalBinding> bindings;
    // The context is shared by every action, which may outlive this call.
    auto shared = std::make_shared<TermShortcutContext>(context);
    // The action is copied into each closure, so a binding holds what it needs apart from the
    // objects the context points to.
    for (const TermShortcut &row : terminalShortcuts())
        for (const auto &[keys, action] : row.bindings)
            bindings.push_back({keys, [shared, action = action] { action(*shared); }});
    return bindings;
}

} // namespace vt
