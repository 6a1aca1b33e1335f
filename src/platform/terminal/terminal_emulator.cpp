#include "platform/terminal/terminal_emulator.h"

#include "domain/rules/paste_rule.h"
#include "domain/terminal/frame_hold.h"
#include "domain/terminal/link_table.h"
#include "domain/terminal/program_notice.h"
#include "domain/terminal/program_progress.h"

#include <QTimer>

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

// Built against the project's own libvterm (scripts/libvterm): older releases corrupt memory on
// ordinary output.
#if !defined(VTERM_VERSION_MAJOR) || (VTERM_VERSION_MAJOR == 0 && VTERM_VERSION_MINOR < 3)
#error "libvterm 0.3.3 is needed: run scripts/setup"
#endif

namespace vt {

namespace {

struct VTermDeleter {
    void operator()(VTerm *vt) const { vterm_free(vt); }
};

// libvterm marks the right half of a wide character with this code.
constexpr uint32_t rightHalfMark = 0xFFFFFFFFu;

// libvterm is never given a smaller screen: a wide character needs two columns, and scrolling and
// resizing need two rows.
constexpr int minColumns = 2;
constexpr int minRows = 2;

// The longest a synchronized frame holds the screen: long enough for a large frame to cross a slow
// link, short enough that a program that died within one costs no more than a blink.
constexpr int maxFrameWaitMs = 200;

// The character of an ASCII key by its key code, lower case; 0 for another key. Control
// combinations go by it: their text is a control code and differs between layouts.
char32_t asciiKeyCharacter(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return char32_t('a' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
        return char32_t(qtKey);
    return 0;
}

// Whether the key typed its own character (`points`), as Alt always leaves it on Linux keyboards,
// rather than one the keyboard composed.
bool ownCharacter(int qtKey, const QList<uint> &points)
{
    return points.size() == 1 && int(QChar::toUpper(points.front())) == qtKey;
}

// A program can send a title of any length; longer ones are cut.
constexpr qsizetype maxTitleBytes = 4096;

// A link's URI and parameters (OSC 8): a longer URI (the limit other terminals keep too) or longer
// parameters make the text that follows plain.
constexpr qsizetype maxLinkUriBytes = 2048;
constexpr qsizetype maxLinkParamBytes = 256;

// URIs and parameters are printable ASCII (anything else is percent-encoded): nothing that could
// steer a tooltip or an opener's reading of them.
bool isPrintableAscii(QByteArrayView bytes, char lowest)
{
    return std::all_of(bytes.begin(), bytes.end(), [lowest](char c) { return c >= lowest && c <= '~'; });
}

// The "id" among a link's parameters ("key=value" pairs separated by colons); empty for none.
QByteArray linkKey(QByteArrayView params)
{
    for (const QByteArray &pair : params.toByteArray().split(':')) {
        if (pair.startsWith("id=") && pair.size() > 3)
            return pair.mid(3);
    }
    return {};
}

// Cut UTF-8 text to at most `limit` bytes without splitting a character.
void cutUtf8(QByteArray &text, qsizetype limit)
{
    if (text.size() <= limit)
        return;
    qsizetype end = limit;
    while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
}

inline CellColor fromVterm(const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&c))
        return CellColor::indexed(c.indexed.idx);
    return CellColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

VTermColor toVterm(CellColor c, const VTermColor &defaultColor)
{
    VTermColor out = defaultColor;
    switch (c.kind()) {
    case CellColor::Kind::defaultColor:
        break;
    case CellColor::Kind::indexed:
        vterm_color_indexed(&out, c.index());
        break;
    case CellColor::Kind::rgb:
        vterm_color_rgb(&out, uint8_t(c.rgbValue() >> 16), uint8_t(c.rgbValue() >> 8), uint8_t(c.rgbValue()));
        break;
    }
    return out;
}

quint16 attrFlags(const VTermScreenCellAttrs &attrs)
{
    quint16 flags = 0;
    if (attrs.bold)
        flags |= CellBold;
    if (attrs.italic)
        flags |= CellItalic;
    switch (attrs.underline) {
    case VTERM_UNDERLINE_SINGLE:
        flags |= CellUnderline;
        break;
    case VTERM_UNDERLINE_DOUBLE:
        flags |= CellDoubleUnderline;
        break;
    case VTERM_UNDERLINE_CURLY:
        flags |= CellCurlyUnderline;
        break;
    default:
        break;
    }
    if (attrs.blink)
        flags |= CellBlink;
    if (attrs.reverse)
        flags |= CellInverse;
    if (attrs.strike)
        flags |= CellStrike;
    return flags;
}

void readMarks(const VTermScreenCell &in, int column, TerminalLine &line)
{
    std::u32string marks;
    for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && in.chars[i] != 0; ++i)
        marks.push_back(char32_t(in.chars[i]));
    line.setCombining(column, std::move(marks));
}

// The app's cell for libvterm's; its combining marks go to `line`. Inline, with the rare parts
// apart, since every cell of every line that scrolls off passes through here.
[[gnu::always_inline]] inline TerminalCell convertCell(const VTermScreenCell &in, int column, TerminalLine &line)
{
    TerminalCell cell;
    if (in.chars[0] == rightHalfMark) {
        cell.width = 0;
    } else {
        cell.codePoint = in.chars[0];
        cell.width = quint8(std::clamp<int>(in.width, 1, 2));
    }
    // Most cells carry no attributes: one test of the bits together.
    if ((in.attrs.bold | in.attrs.italic | in.attrs.underline | in.attrs.blink | in.attrs.reverse | in.attrs.strike)
        != 0)
        cell.flags = attrFlags(in.attrs);
    cell.foreground = fromVterm(in.fg, true);
    cell.background = fromVterm(in.bg, false);
    cell.link = in.attrs.link;
    if (cell.codePoint != 0 && in.chars[1] != 0) {
        cell.flags |= CellCombining;
        readMarks(in, column, line);
    }
    return cell;
}

// libvterm leaves the right half of a wide character with the attributes of whatever stood there
// before; it takes those of its character, so that a background covers the whole character.
inline void matchCharacter(TerminalCell &half, const TerminalCell &before)
{
    if (half.width == 0 && before.width == 2) {
        half.flags = before.flags & ~CellCombining;
        half.foreground = before.foreground;
        half.background = before.background;
        half.link = before.link;
    }
}

// libvterm's attributes and colours of a cell as they are (12 bytes side by side), to tell cheaply
// where they change.
struct StyleKey {
    uint64_t attrsAndFg;
    uint32_t bg;
    bool operator!=(const StyleKey &o) const { return ((attrsAndFg ^ o.attrsAndFg) | (bg ^ o.bg)) != 0; }
};
static_assert(sizeof(VTermScreenCellAttrs) == 4 && sizeof(VTermColor) == 4
              && offsetof(VTermScreenCell, fg) == offsetof(VTermScreenCell, attrs) + 4
              && offsetof(VTermScreenCell, bg) == offsetof(VTermScreenCell, fg) + 4);

inline StyleKey styleKey(const VTermScreenCell &c)
{
    StyleKey k;
    std::memcpy(&k.attrsAndFg, &c.attrs, sizeof k.attrsAndFg);
    std::memcpy(&k.bg, &c.bg, sizeof k.bg);
    return k;
}

bool isBlank(const VTermScreenCell &c)
{
    return c.chars[0] == 0 && c.width == 1 && VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg)
           && !c.attrs.bold && !c.attrs.underline && !c.attrs.italic && !c.attrs.blink && !c.attrs.reverse
           && !c.attrs.strike;
}

} // namespace

struct TerminalEmulator::Impl {
    TerminalEmulator *q;
    std::unique_ptr<VTerm, VTermDeleter> vt;
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;
    VTermScreenCallbacks callbacks{};
    QByteArray titleBytes; // the title being received
    // Lines pushed by the current scroll.
    int pushBatch = 0;
    // Whether the row after the newest pushed line went on from it.
    bool lastOnward = false;
    // A local clear scrolls lines off that must not reach the scrollback.
    bool discardPushes = false;
    // A screen row as libvterm gives it, while it is read.
    std::vector<VTermScreenCell> rowCells;
    // OSC 52: libvterm decodes the base64 into `selectionChunk` and hands it over a chunk at a
    // time; the text is gathered up to the limit, past which it is only waited out.
    VTermSelectionCallbacks selectionCallbacks{};
    char selectionChunk[4096];
    QByteArray selectionBytes;
    bool selectionTooLong = false;
    // OSC 8, which libvterm leaves to its fallbacks: the sequence being received (its first bytes,
    // enough to tell a URI within the limits) and its whole length.
    VTermStateFallbacks fallbacks{};
    QByteArray linkBytes;
    qsizetype linkLength = 0;
    QByteArray noticeBytes; // OSC 9 (a notice or a progress report) or 777 being received
    QByteArray colourBytes; // OSC 10 to 12 being received
    std::optional<std::array<quint32, 3>> reportedColours; // text, background, cursor
    // What the link ids in the cells stand for.
    LinkTable links;
    // The output of a frame being drawn, held until its end, and how long it may be waited for.
    FrameHold frames;
    QTimer frameWait;

    static Impl *of(void *user) { return static_cast<Impl *>(user); }

    static int damage(VTermRect rect, void *user)
    {
        auto *self = of(user)->q;
        const int first = std::max(rect.start_row, 0);
        const int last = std::min(rect.end_row, self->m_rows) - 1;
        int firstColumn = std::max(rect.start_col, 0);
        int lastColumn = std::min(rect.end_col, self->m_columns) - 1;
        if (firstColumn > lastColumn) {
            firstColumn = 0;
            lastColumn = self->m_columns - 1;
        }
        if (first <= last) {
            // Mostly the whole screen, once a line feed scrolls it.
            std::memset(self->m_dirty.data() + first, 1, size_t(last - first + 1));
            self->m_damageFirstRow = self->m_damageFirstRow < 0 ? first : std::min(self->m_damageFirstRow, first);
            self->m_damageLastRow = std::max(self->m_damageLastRow, last);
            self->m_damageFirstColumn = self->m_damageFirstColumn < 0
                                            ? firstColumn
                                            : std::min(self->m_damageFirstColumn, firstColumn);
            self->m_damageLastColumn = std::max(self->m_damageLastColumn, lastColumn);
            self->m_changed = true;
        }
        return 1;
    }

    static int moveCursor(VTermPos, VTermPos, int, void *user)
    {
        auto *self = of(user)->q;
        self->m_damage.cursorMoved = true;
        self->m_changed = true;
        return 1;
    }

    static int setTermProp(VTermProp prop, VTermValue *val, void *user)
    {
        auto *self = of(user)->q;
        switch (prop) {
        case VTERM_PROP_ALTSCREEN:
            self->m_altScreen = val->boolean != 0;
            std::fill(self->m_dirty.begin(), self->m_dirty.end(), 1);
            self->m_damage.everything = true;
            self->m_changed = true;
            break;
        case VTERM_PROP_CURSORVISIBLE:
            self->m_cursorVisible = val->boolean != 0;
            self->m_damage.cursorMoved = true;
            self->m_changed = true;
            break;
        case VTERM_PROP_MOUSE:
            self->m_mouseMode = val->number;
            break;
        case VTERM_PROP_CURSORBLINK:
        case VTERM_PROP_CURSORSHAPE:
            if (prop == VTERM_PROP_CURSORBLINK)
                self->m_cursorBlinks = val->boolean != 0;
            else
                self->m_cursorStyle = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? ProgramCursorStyle::underline
                                      : val->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? ProgramCursorStyle::bar
                                                                                       : ProgramCursorStyle::block;
            self->m_damage.cursorMoved = true; // its cell drawn again
            self->m_changed = true;
            break;
        case VTERM_PROP_TITLE: {
            // The title comes in fragments as the bytes arrive.
            QByteArray &text = of(user)->titleBytes;
            if (val->string.initial)
                text.clear();
            // One byte past the limit shows whether the cut splits a character.
            const qsizetype room = maxTitleBytes + 1 - text.size();
            if (room > 0)
                text.append(val->string.str, std::min(room, qsizetype(val->string.len)));
            if (!val->string.final)
                break;
            cutUtf8(text, maxTitleBytes);
            const QString title = QString::fromUtf8(text);
            text.clear();
            if (title != self->m_title) {
                self->m_title = title;
                Q_EMIT self->titleChanged();
            }
            break;
        }
        default:
            break;
        }
        return 1;
    }

    static int bell(void *user)
    {
        auto *self = of(user)->q;
        if (self->onBell)
            self->onBell();
        return 1;
    }

    static int setSelection(VTermSelectionMask maskEnum, VTermStringFragment frag, void *user)
    {
        // The mask is bits ORed together, mostly outside the enum's range: read as an integer, since
        // a load of the enum itself would be undefined behaviour.
        static_assert(sizeof maskEnum == sizeof(int));
        int mask = 0;
        std::memcpy(&mask, &maskEnum, sizeof mask);
        Impl *impl = of(user);
        if (frag.initial) {
            impl->selectionBytes.clear();
            impl->selectionTooLong = false;
        }
        if (!impl->selectionTooLong) {
            if (impl->selectionBytes.size() + qsizetype(frag.len) > maxClipboardBytes) {
                impl->selectionTooLong = true;
                impl->selectionBytes.clear();
            } else {
                impl->selectionBytes.append(frag.str, qsizetype(frag.len));
            }
        }
        if (!frag.final)
            return 1;
        QByteArray bytes;
        bytes.swap(impl->selectionBytes);
        // libvterm ends bad base64 as it ends an empty text, with nothing: neither clears anything.
        if (std::exchange(impl->selectionTooLong, false) || bytes.isEmpty())
            return 1;
        const QString text = QString::fromUtf8(bytes);
        // No letter means the clipboard; "s0" reads the same and means it too.
        const bool unnamed = mask == (VTERM_SELECTION_SELECT | VTERM_SELECTION_CUT0);
        auto *self = impl->q;
        if (unnamed || (mask & VTERM_SELECTION_CLIPBOARD))
            Q_EMIT self->clipboardWriteRequested(ClipboardTarget::clipboard, text);
        if (!unnamed && (mask & (VTERM_SELECTION_PRIMARY | VTERM_SELECTION_SELECT)))
            Q_EMIT self->clipboardWriteRequested(ClipboardTarget::primary, text);
        return 1;
    }

    static int osc(int command, VTermStringFragment frag, void *user)
    {
        if (command == 9 || command == 777)
            return notice(command, frag, of(user));
        if (command >= 10 && command <= 12)
            return colourQuery(command, frag, of(user));
        if (command != 8)
            return 0;
        Impl *impl = of(user);
        if (frag.initial) {
            impl->linkBytes.clear();
            impl->linkLength = 0;
        }
        constexpr qsizetype kept = maxLinkParamBytes + 1 + maxLinkUriBytes;
        const qsizetype room = kept - impl->linkBytes.size();
        if (room > 0)
            impl->linkBytes.append(frag.str, std::min(room, qsizetype(frag.len)));
        impl->linkLength += qsizetype(frag.len);
        if (frag.final) {
            QByteArray bytes;
            bytes.swap(impl->linkBytes);
            impl->setLink(bytes, std::exchange(impl->linkLength, 0));
        }
        return 1;
    }

    // OSC 10, 11 and 12: "?" asks for the text, the background or the cursor colour, and "10;?;?"
    // for the next ones too. What sets a colour is taken and dropped: the theme is the person's.
    static int colourQuery(int command, VTermStringFragment frag, Impl *impl)
    {
        if (frag.initial)
            impl->colourBytes.clear();
        constexpr qsizetype kept = 16; // "?;?;?" and then some
        if (impl->colourBytes.size() < kept)
            impl->colourBytes.append(frag.str, std::min(kept - impl->colourBytes.size(), qsizetype(frag.len)));
        if (!frag.final || !impl->reportedColours)
            return 1;
        const QList<QByteArray> asks = std::exchange(impl->colourBytes, {}).split(';');
        for (qsizetype i = 0; i < asks.size() && command + i <= 12; ++i) {
            if (asks[i] != "?")
                continue;
            const quint32 rgb = (*impl->reportedColours)[size_t(command + i - 10)];
            const auto channel = [rgb](int shift) {
                return QByteArray::number(((rgb >> shift) & 0xff) * 0x101, 16).rightJustified(4, '0');
            };
            const QByteArray reply = "\x1b]" + QByteArray::number(command + i) + ";rgb:" + channel(16) + '/'
                                     + channel(8) + '/' + channel(0) + "\x1b\\";
            output(reply.constData(), size_t(reply.size()), impl);
        }
        return 1;
    }

    // OSC 9 and 777: a desktop notification or, as "9;4;...", a progress report; its first bytes
    // kept.
    static int notice(int command, VTermStringFragment frag, Impl *impl)
    {
        if (frag.initial)
            impl->noticeBytes.clear();
        const qsizetype room = maxNoticePayload - impl->noticeBytes.size();
        if (room > 0)
            impl->noticeBytes.append(frag.str, std::min(room, qsizetype(frag.len)));
        if (!frag.final)
            return 1;
        const QByteArray payload = std::exchange(impl->noticeBytes, {});
        auto *self = impl->q;
        if (const std::optional<ProgramNotice> notice = programNotice(command, payload)) {
            if (self->onNotice)
                self->onNotice(*notice);
        } else if (command == 9) {
            if (const std::optional<ProgramProgress> progress = programProgress(payload, self->m_progress)) {
                self->m_progress = *progress;
                if (self->onProgress)
                    self->onProgress(*progress);
            }
        }
        return 1;
    }

    // A hard reset (RIS, as "reset" sends) ends a progress: a program that died with its bar up
    // leaves a shell that "reset" cleans. A soft one leaves it, as it leaves the screen.
    static void reset(int hard, void *user)
    {
        if (hard)
            of(user)->q->clearProgress();
    }

    // "params;URI" of OSC 8, `length` bytes long of which `bytes` are the first. An empty URI ends
    // the link, one past the limits or with bytes a URI never holds makes the text plain, and a
    // sequence without the separator changes nothing.
    void setLink(const QByteArray &bytes, qsizetype length)
    {
        const qsizetype separator = bytes.indexOf(';');
        if (separator < 0) {
            // Parameters too long to keep: as a URI too long, the text is plain.
            if (length > bytes.size())
                vterm_state_set_penlink(state, 0);
            return;
        }
        const QByteArrayView params = QByteArrayView(bytes).first(separator);
        const QByteArrayView uri = QByteArrayView(bytes).sliced(separator + 1);
        int link = 0;
        if (length > separator + 1 && params.size() <= maxLinkParamBytes && length - separator - 1 <= maxLinkUriBytes
            && isPrintableAscii(params, ' ') && isPrintableAscii(uri, '!')) {
            link = links.intern(uri.toByteArray(), linkKey(params));
            if (link == 0) {
                collectLinks();
                link = links.intern(uri.toByteArray(), linkKey(params));
            }
        }
        vterm_state_set_penlink(state, unsigned(link));
    }

    // Every id is taken. Ids that no cell carries any more (their lines trimmed, cleared, erased or
    // overwritten) are freed; when that leaves less than a quarter of them free, the least recently
    // named go too and their cells become plain text. So a new link always gets an id, an id is
    // never given again while a cell carries it (which would point that cell elsewhere), and the
    // scan of the scrollback and both screens comes at most once per quarter of the ids.
    void collectLinks()
    {
        std::vector<unsigned char> seen(size_t(LinkTable::capacity) + 1);
        vterm_screen_find_links(screen, seen.data());
        q->m_scrollback.findLinks(seen.data());
        VTermValue pen;
        vterm_state_get_penattr(state, VTERM_ATTR_LINK, &pen);
        seen[size_t(pen.number)] = 1;
        links.keepOnly(seen.data());
        constexpr int room = LinkTable::capacity / 4;
        if (links.freeCount() >= room)
            return;
        std::vector<unsigned char> drop(size_t(LinkTable::capacity) + 1);
        links.dropOldest(room - links.freeCount(), pen.number, drop.data());
        vterm_screen_drop_links(screen, drop.data());
        q->m_scrollback.dropLinks(drop.data());
        q->forgetHistory();
        std::fill(q->m_dirty.begin(), q->m_dirty.end(), 1);
        q->m_damage.everything = true;
        q->m_changed = true;
    }

    static int moveRect(VTermRect, VTermRect, void *user)
    {
        of(user)->pushBatch = 0; // a scroll's pushes are over
        return 0;                // libvterm damages the rows as usual
    }

    // libvterm hands over a line that scrolls off as its cells up to where its erased end begins
    // (`tail`) and, when there is one, a cell that stands for that end.
    static int pushLine(int cols, int tail, const VTermScreenCell *cells, void *user)
    {
        Impl *impl = of(user);
        if (impl->discardPushes)
            return 1;
        auto *self = impl->q;
        ++self->m_damage.scrolledLines;
        self->m_changed = true;
        self->forgetHistory();
        Scrollback &sb = self->m_scrollback;
        // A full scrollback drops its oldest line first, so the line taken can use its room.
        const int limit = self->scrollbackLimit();
        const int excess = sb.size() + 1 - limit;
        if (excess > 0) {
            sb.dropOldest(excess);
            self->m_trimmed += excess;
        }
        if (limit == 0)
            return 1;
        // Most lines end in erased cells; blank ones need no storage, nor do blank cells before them.
        int used = cols;
        if (tail < cols && isBlank(cells[tail])) {
            // A cell before an empty one is never the left half of a wide character: its width
            // needs no test.
            const StyleKey blank = styleKey(cells[tail]);
            used = tail;
            while (used > 0 && cells[used - 1].chars[0] == 0 && !(styleKey(cells[used - 1]) != blank))
                --used;
            while (used > 0 && isBlank(cells[used - 1]))
                --used;
        }
        quint32 *const first = sb.beginLine(cols, used);
        quint32 *out = first;
        // Attributes change seldom within a line: they are converted only where libvterm's differ
        // from the cell before, and make a run only where the converted ones differ too.
        StyleKey key{};
        if (used > 0) {
            key = styleKey(cells[0]);
            key.bg = ~key.bg; // so the first cell's are converted
        }
        quint16 flags = 0;
        CellColor foreground;
        CellColor background;
        int link = 0;
        // Where libvterm's attributes differ from the cell before (seldom: tested in line).
        auto restyle = [&](const VTermScreenCell &in, int column) {
            key = styleKey(in);
            const quint16 f = attrFlags(in.attrs);
            const CellColor fg = fromVterm(in.fg, true);
            const CellColor bg = fromVterm(in.bg, false);
            const int l = int(in.attrs.link);
            if (f != flags || fg != foreground || bg != background || l != link) {
                flags = f;
                foreground = fg;
                background = bg;
                link = l;
                sb.addRun(column, flags, foreground, background, link);
            }
        };
        const VTermScreenCell *const end = cells + std::min(used, tail);
        for (const VTermScreenCell *in = cells; in != end; ++in) {
            if (styleKey(*in) != key) [[unlikely]]
                restyle(*in, int(in - cells));
            // Most cells hold one character without marks, narrow or wide with its right half
            // after it: one test of the first two code points together (chars[0] 1 to codeMask,
            // chars[1] 0) and of the width.
            uint64_t head;
            std::memcpy(&head, in->chars, sizeof head);
            if (head - 1 < Scrollback::codeMask) [[likely]] {
                if (in->width == 1) [[likely]] {
                    *out++ = Scrollback::word(uint32_t(head), Scrollback::narrow);
                    continue;
                }
                // The right half goes without a word: it takes its character's attributes (see
                // matchCharacter).
                if (in->width == 2 && in + 1 != end && in[1].chars[0] == rightHalfMark) {
                    *out++ = Scrollback::word(uint32_t(head), Scrollback::wideAndHalf);
                    ++in;
                    continue;
                }
            } else if (uint32_t(head) == 0 && in->width == 1) {
                *out++ = Scrollback::word(0, Scrollback::narrow); // never written, or erased
                continue;
            }
            const uint32_t ch = in->chars[0];
            // chars[1] is only meaningful after a character.
            if (ch <= Scrollback::codeMask && in->width < 2 && (ch == 0 || in->chars[1] == 0)) {
                *out++ = Scrollback::word(ch, Scrollback::narrow);
                continue;
            }
            if (ch == rightHalfMark) {
                *out++ = Scrollback::word(0, Scrollback::rightHalf);
                continue;
            }
            Scrollback::Kind kind = Scrollback::narrow;
            const int column = int(in - cells);
            if (in->width >= 2) {
                kind = Scrollback::wide;
                if (in + 1 != end && in[1].chars[0] == rightHalfMark) {
                    kind = Scrollback::wideAndHalf;
                    ++in;
                }
            }
            const VTermScreenCell &cell = cells[column];
            if (ch > Scrollback::codeMask || (ch != 0 && cell.chars[1] != 0)) {
                int marks = 0;
                while (ch != 0 && marks + 1 < VTERM_MAX_CHARS_PER_CELL && cell.chars[marks + 1] != 0)
                    ++marks;
                sb.addRare(column, ch, cell.chars + 1, marks);
                *out++ = Scrollback::word(0, kind) | Scrollback::rareBit;
            } else {
                *out++ = Scrollback::word(ch, kind);
            }
        }
        // An erased end that is kept (erased in a colour): the same empty cell to the edge.
        if (used > tail) {
            if (styleKey(cells[tail]) != key)
                restyle(cells[tail], tail);
            out = std::fill_n(out, used - tail, Scrollback::word(0, Scrollback::narrow));
        }
        sb.finishLine(int(out - first));
        // libvterm has moved its row marks before the pushes: row 0's mark now tells whether the
        // row after this one goes on from it. Within a scroll of several rows that is true only
        // for the last one, so the rows before it are not joined.
        sb.setContinues(sb.size() - 1, impl->pushBatch == 0 && impl->lastOnward);
        impl->lastOnward = vterm_state_get_lineinfo(impl->state, 0)->continuation != 0;
        ++impl->pushBatch;
        return 1;
    }

    static int popLine(int cols, VTermScreenCell *cells, void *user)
    {
        Impl *impl = of(user);
        auto *self = impl->q;
        if (self->m_scrollback.size() == 0)
            return 0;
        TerminalLine line;
        self->m_scrollback.read(self->m_scrollback.size() - 1, line);
        self->m_scrollback.dropNewest();
        impl->lastOnward = false;
        self->forgetHistory();
        VTermColor defaultFg, defaultBg;
        vterm_state_get_default_colors(impl->state, &defaultFg, &defaultBg);
        for (int c = 0; c < cols; ++c) {
            const TerminalCell cell = line.cell(c);
            VTermScreenCell &out = cells[c];
            out = VTermScreenCell{};
            out.chars[0] = cell.codePoint;
            out.width = char(cell.width == 2 ? 2 : 1);
            if (cell.flags & CellCombining) {
                const std::u32string marks = line.combining(c);
                for (size_t i = 0; i < marks.size() && i + 1 < VTERM_MAX_CHARS_PER_CELL; ++i)
                    out.chars[i + 1] = marks[i];
            }
            out.attrs.bold = (cell.flags & CellBold) != 0;
            out.attrs.italic = (cell.flags & CellItalic) != 0;
            out.attrs.underline = (cell.flags & CellCurlyUnderline)    ? VTERM_UNDERLINE_CURLY
                                  : (cell.flags & CellDoubleUnderline) ? VTERM_UNDERLINE_DOUBLE
                                  : (cell.flags & CellUnderline)       ? VTERM_UNDERLINE_SINGLE
                                                                       : VTERM_UNDERLINE_OFF;
            out.attrs.blink = (cell.flags & CellBlink) != 0;
            out.attrs.reverse = (cell.flags & CellInverse) != 0;
            out.attrs.strike = (cell.flags & CellStrike) != 0;
            out.attrs.link = cell.link;
            out.fg = toVterm(cell.foreground, defaultFg);
            out.bg = toVterm(cell.background, defaultBg);
        }
        self->m_damage.everything = true;
        self->m_changed = true;
        return 1;
    }

    static void output(const char *s, size_t len, void *user)
    {
        auto *self = of(user)->q;
        if (self->m_capturing)
            self->m_captured.append(s, qsizetype(len));
        else
            self->m_output.append(s, qsizetype(len));
    }
};

TerminalEmulator::TerminalEmulator(int maxLines, int columns, int rows, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
    , m_columns(std::max(columns, minColumns))
    , m_rows(std::max(rows, minRows))
    , m_maxLines(std::max(maxLines, 0))
{
    d->q = this;
    m_screen.assign(size_t(m_rows), TerminalLine(m_columns));
    m_dirty.assign(size_t(m_rows), 1);
    d->vt.reset(vterm_new(m_rows, m_columns));
    vterm_set_utf8(d->vt.get(), 1);
    vterm_output_set_callback(d->vt.get(), &Impl::output, d.get());
    d->screen = vterm_obtain_screen(d->vt.get());
    d->state = vterm_obtain_state(d->vt.get());
    d->callbacks.damage = &Impl::damage;
    d->callbacks.movecursor = &Impl::moveCursor;
    d->callbacks.settermprop = &Impl::setTermProp;
    d->callbacks.bell = &Impl::bell;
    d->callbacks.sb_pushline_tail = &Impl::pushLine;
    d->callbacks.sb_popline = &Impl::popLine;
    d->callbacks.moverect = &Impl::moveRect;
    vterm_screen_set_callbacks(d->screen, &d->callbacks, d.get());
    // No query callback: a program never reads the person's selections, nor learns what they hold.
    d->selectionCallbacks.set = &Impl::setSelection;
    vterm_state_set_selection_callbacks(d->state, &d->selectionCallbacks, d.get(), d->selectionChunk,
                                        sizeof d->selectionChunk);
    d->fallbacks.osc = &Impl::osc;
    d->fallbacks.reset = &Impl::reset;
    vterm_screen_set_unrecognised_fallbacks(d->screen, &d->fallbacks, d.get());
    // Damage is merged over a whole write and read once at its end.
    vterm_screen_set_damage_merge(d->screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(d->screen, 1);
    vterm_screen_reset(d->screen, 1);
    d->frameWait.setSingleShot(true);
    d->frameWait.setInterval(maxFrameWaitMs);
    connect(&d->frameWait, &QTimer::timeout, this, [this] {
        releaseFrame();
        settle();
    });
    m_damage = {};
    m_changed = false;
}

TerminalEmulator::~TerminalEmulator() = default;

void TerminalEmulator::clearProgress()
{
    if (!m_progress.isShown())
        return;
    m_progress = {};
    if (onProgress)
        onProgress(ProgramProgress{});
}

void TerminalEmulator::setReportedColors(quint32 foreground, quint32 background, quint32 cursor)
{
    d->reportedColours = std::array<quint32, 3>{foreground, background, cursor};
    // Light or dark by the background's luma, for a program that follows the scheme (mode 2031):
    // told at once when it changes.
    const quint32 luma =
        (((background >> 16) & 0xff) * 11 + ((background >> 8) & 0xff) * 16 + (background & 0xff) * 5) / 32;
    const bool dark = luma < 128;
    vterm_state_set_color_scheme(d->state, dark ? VTERM_COLOR_SCHEME_DARK : VTERM_COLOR_SCHEME_LIGHT);
    flushOutput();
}

void TerminalEmulator::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    writeUnsettled(bytes);
    settle();
}

void TerminalEmulator::writeUnsettled(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const auto holds = d->frames.holdsBegun();
    d->frames.write(bytes, [this](QByteArrayView piece) { parse(piece); });
    if (!d->frames.holding())
        d->frameWait.stop();
    else if (d->frames.holdsBegun() != holds)
        d->frameWait.start();
}

void TerminalEmulator::releaseFrame()
{
    d->frameWait.stop();
    d->frames.release([this](QByteArrayView piece) { parse(piece); });
    vterm_screen_flush_damage(d->screen);
}

void TerminalEmulator::parse(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // The top row's mark as it stands now: an erase since the last scroll may have changed it.
    if (!m_altScreen)
        d->lastOnward = vterm_state_get_lineinfo(d->state, 0)->continuation != 0;
    d->pushBatch = 0;
    vterm_input_write(d->vt.get(), bytes.data(), size_t(bytes.size()));
}

void TerminalEmulator::settle()
{
    vterm_screen_flush_damage(d->screen);
    // Replies the program asked for (device status, cursor position) go back to it.
    flushOutput();
    finishChange();
}

void TerminalEmulator::write(const QString &text)
{
    write(QByteArrayView(text.toUtf8()));
}

void TerminalEmulator::resize(int columns, int rows)
{
    columns = std::max(columns, minColumns);
    rows = std::max(rows, minRows);
    if (columns == m_columns && rows == m_rows)
        return;
    // A frame drawn for the old size is shown as it is: the program draws the next for the new one.
    releaseFrame();
    m_columns = columns;
    m_rows = rows;
    m_screen.assign(size_t(rows), TerminalLine(columns));
    m_dirty.assign(size_t(rows), 1);
    // Rows damaged before may lie past the new screen; everything is damaged now anyway.
    m_damageFirstRow = m_damageLastRow = -1;
    vterm_set_size(d->vt.get(), rows, columns);
    d->pushBatch = 0;
    vterm_screen_flush_damage(d->screen);
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    trimScrollback();
    m_damage.everything = true;
    m_changed = true;
    finishChange();
    if (onResize)
        onResize(columns, rows);
}

void TerminalEmulator::setMaxLines(int maxLines)
{
    limitLines(maxLines, false);
}

void TerminalEmulator::setScrollbackLines(int lines)
{
    limitLines(lines, true);
}

void TerminalEmulator::limitLines(int maxLines, bool screenApart)
{
    m_maxLines = std::max(maxLines, 0);
    m_screenApart = screenApart;
    const auto before = m_scrollback.size();
    trimScrollback();
    if (m_scrollback.size() != before) {
        m_damage.everything = true;
        m_changed = true;
        finishChange();
    }
}

int TerminalEmulator::scrollbackLimit() const
{
    return m_screenApart ? m_maxLines : std::max(m_maxLines - m_rows, 0);
}

void TerminalEmulator::trimScrollback()
{
    const int excess = m_scrollback.size() - scrollbackLimit();
    if (excess <= 0)
        return;
    m_scrollback.dropOldest(excess);
    m_trimmed += excess;
    forgetHistory();
}

void TerminalEmulator::forgetHistory()
{
    // Clearing an empty map would still wipe its buckets.
    if (!m_history.empty())
        m_history.clear();
}

QString TerminalEmulator::linkTarget(int link) const
{
    return d->links.target(link);
}

int TerminalEmulator::scrollbackCount() const
{
    return m_altScreen ? 0 : m_scrollback.size();
}

int TerminalEmulator::lineCount() const
{
    return scrollbackCount() + m_rows;
}

const TerminalLine &TerminalEmulator::line(int index) const
{
    const int sb = scrollbackCount();
    if (index < sb) {
        index = std::max(index, 0);
        // Decoded when first asked for, and kept until the scrollback changes.
        auto [at, added] = m_history.try_emplace(m_trimmed + index);
        if (added) {
            m_scrollback.read(index, at->second);
            at->second.setWrapped(m_scrollback.continues(index));
        }
        return at->second;
    }
    const int row = std::min(index - sb, m_rows - 1);
    if (m_dirty[size_t(row)]) {
        TerminalLine &line = m_screen[size_t(row)];
        line.clear(m_columns);
        std::vector<VTermScreenCell> &cells = d->rowCells;
        cells.resize(size_t(m_columns));
        vterm_screen_get_row(d->screen, row, cells.data());
        TerminalCell before;
        for (int c = 0; c < m_columns; ++c) {
            TerminalCell cell = convertCell(cells[size_t(c)], c, line);
            matchCharacter(cell, before);
            line.setCell(c, cell);
            before = cell;
        }
        m_dirty[size_t(row)] = 0;
    }
    // Read every time: a wrap can join rows without touching their cells.
    TerminalLine &line = m_screen[size_t(row)];
    line.setWrapped(vterm_state_get_lineinfo(d->state, row)->continuation != 0);
    return line;
}

void TerminalEmulator::clearKeepingCursorLine()
{
    // What arrived before the person cleared is cleared with the rest.
    releaseFrame();
    if (m_altScreen) {
        finishChange();
        return;
    }
    const int row = cursorRow();
    const int column = cursorColumn();
    // libvterm scrolls its screen (and its line marks) itself; nothing of this reaches the program.
    QByteArray moves;
    if (row > 0)
        moves += "\x1b[" + QByteArray::number(row) + 'S';
    moves += "\x1b[1;" + QByteArray::number(column + 1) + 'H';
    d->discardPushes = true;
    vterm_input_write(d->vt.get(), moves.constData(), size_t(moves.size()));
    d->discardPushes = false;
    vterm_screen_flush_damage(d->screen);
    d->lastOnward = false;
    if (const int kept = m_scrollback.size(); kept > 0) {
        m_scrollback.dropOldest(kept);
        m_trimmed += kept;
        forgetHistory();
    }
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    m_damage.everything = true;
    m_changed = true;
    finishChange();
}

int TerminalEmulator::cursorRow() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
    return pos.row;
}

int TerminalEmulator::cursorColumn() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(d->state, &pos);
    return pos.col;
}

bool TerminalEmulator::bracketedPasteMode() const
{
    // libvterm keeps the mode to itself; starting a paste writes the marker only when it is on.
    auto *self = const_cast<TerminalEmulator *>(this);
    self->m_capturing = true;
    self->m_captured.clear();
    vterm_keyboard_start_paste(d->vt.get());
    self->m_capturing = false;
    const bool on = !self->m_captured.isEmpty();
    self->m_captured.clear();
    return on;
}

void TerminalEmulator::textInput(const QString &text)
{
    if (text.isEmpty())
        return;
    m_output.append(text.toUtf8());
    flushTyped();
}

void TerminalEmulator::keyInput(TerminalKey key, int modifiers)
{
    // Enter, Backspace, Tab and Escape with Shift or Control type what they type in xterm and
    // every terminal here (Control-Backspace ^H, the rest as without them): libvterm would send the
    // "CSI 13;2u" form, which shells show as text, so a Shift still held from a capital letter put
    // "[13;2u" on the command line. Shift-Tab stays the back-tab; Alt still puts ESC before.
    if (modifiers & (KeyShift | KeyCtrl)) {
        char32_t typed = 0;
        if (key == TerminalKey::enter)
            typed = U'\r';
        else if (key == TerminalKey::backspace)
            typed = (modifiers & KeyCtrl) ? U'\b' : U'\x7f';
        else if (key == TerminalKey::tab && !(modifiers & KeyShift))
            typed = U'\t';
        else if (key == TerminalKey::escape)
            typed = U'\x1b';
        if (typed) {
            charInput(typed, modifiers & KeyAlt);
            return;
        }
    }
    VTermKey k = VTERM_KEY_NONE;
    switch (key) {
    case TerminalKey::none:
        return;
    case TerminalKey::enter:
        k = VTERM_KEY_ENTER;
        break;
    case TerminalKey::tab:
        k = VTERM_KEY_TAB;
        break;
    case TerminalKey::backspace:
        k = VTERM_KEY_BACKSPACE;
        break;
    case TerminalKey::escape:
        k = VTERM_KEY_ESCAPE;
        break;
    case TerminalKey::up:
        k = VTERM_KEY_UP;
        break;
    case TerminalKey::down:
        k = VTERM_KEY_DOWN;
        break;
    case TerminalKey::left:
        k = VTERM_KEY_LEFT;
        break;
    case TerminalKey::right:
        k = VTERM_KEY_RIGHT;
        break;
    case TerminalKey::insert:
        k = VTERM_KEY_INS;
        break;
    case TerminalKey::del:
        k = VTERM_KEY_DEL;
        break;
    case TerminalKey::home:
        k = VTERM_KEY_HOME;
        break;
    case TerminalKey::end:
        k = VTERM_KEY_END;
        break;
    case TerminalKey::pageUp:
        k = VTERM_KEY_PAGEUP;
        break;
    case TerminalKey::pageDown:
        k = VTERM_KEY_PAGEDOWN;
        break;
    case TerminalKey::keypadEnter:
        k = VTERM_KEY_KP_ENTER;
        break;
    default:
        k = VTermKey(VTERM_KEY_FUNCTION(1 + int(key) - int(TerminalKey::f1)));
        break;
    }
    vterm_keyboard_key(d->vt.get(), k, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
    flushTyped();
}

void TerminalEmulator::charInput(char32_t c, int modifiers)
{
    m_output.append(encodeCharacter(c, modifiers));
    flushTyped();
}

bool TerminalEmulator::keysDisambiguated() const
{
    return (vterm_state_get_keyboard_flags(d->state) & VTERM_KEYBOARD_DISAMBIGUATE) != 0;
}

bool TerminalEmulator::keyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (modifiers & Qt::MetaModifier)
        return false;
    int mods = KeyNoModifier;
    if (modifiers & Qt::ShiftModifier)
        mods |= KeyShift;
    if (modifiers & Qt::AltModifier)
        mods |= KeyAlt;
    if (modifiers & Qt::ControlModifier)
        mods |= KeyCtrl;
    const TerminalKey key = terminalKeyFromQt(qtKey, modifiers & Qt::KeypadModifier);
    const QList<uint> points = text.toUcs4();
    if (keysDisambiguated()) {
        // The key's own character, unless Alt composed one (then it is typed).
        const bool composed =
            (mods & KeyAlt) && !(mods & KeyCtrl) && points.size() == 1 && !ownCharacter(qtKey, points);
        char32_t c = composed ? 0 : asciiKeyCharacter(qtKey);
        if (!composed && c == 0 && points.size() == 1)
            c = QChar::toLower(points.front());
        if (const std::optional<QByteArray> bytes = disambiguatedKey(key, c, mods)) {
            m_output.append(*bytes);
            flushTyped();
            return true;
        }
    }
    if (key != TerminalKey::none) {
        keyInput(key, mods);
        return true;
    }
    if (mods & KeyCtrl) {
        char32_t c = asciiKeyCharacter(qtKey);
        if (c == 0 && !points.isEmpty())
            c = points.front();
        if (c == 0)
            return false;
        // Control with Alt types the control character alone.
        charInput(c, mods & KeyCtrl);
        return true;
    }
    if (text.isEmpty())
        return false;
    // Alt that composed nothing (the key's own character, as Alt always gives on Linux keyboards)
    // is Meta, as in every terminal here: ESC and the character (Alt-B, Alt-. in a shell). A
    // character the keyboard composed with it is typed as it is.
    if ((mods & KeyAlt) && ownCharacter(qtKey, points)) {
        charInput(points.front(), KeyAlt);
        return true;
    }
    textInput(text);
    return true;
}

void TerminalEmulator::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    // An end marker inside the text would end the paste early and let the rest run as typed
    // commands: markers (and, inside a bracketed paste, controls) never reach the program.
    const bool bracketed = bracketedPasteMode();
    QByteArray body = PasteRule::sanitize(text, bracketed);
    if (body.isEmpty())
        return;
    if (bracketed)
        vterm_keyboard_start_paste(d->vt.get());
    flushOutput();
    if (onOutput)
        onOutput(body);
    body = QByteArray();
    if (bracketed)
        vterm_keyboard_end_paste(d->vt.get());
    flushOutput();
    Q_EMIT typed();
}

void TerminalEmulator::mouseMove(int row, int column, int modifiers)
{
    vterm_mouse_move(d->vt.get(), row, column, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
    flushOutput();
}

void TerminalEmulator::mouseButton(int button, bool pressed, int modifiers)
{
    vterm_mouse_button(d->vt.get(), button, pressed, VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
    flushOutput();
}

std::optional<ProgramCursor> TerminalEmulator::programCursor() const
{
    if (m_cursorStyle == ProgramCursorStyle::block && m_cursorBlinks)
        return std::nullopt;
    return ProgramCursor{m_cursorStyle, m_cursorBlinks};
}

void TerminalEmulator::focusChanged(bool focused)
{
    // libvterm writes the report only while the program has focus reporting on.
    if (focused)
        vterm_state_focus_in(d->state);
    else
        vterm_state_focus_out(d->state);
    flushOutput();
}

void TerminalEmulator::flushTyped()
{
    if (m_output.isEmpty())
        return;
    flushOutput();
    Q_EMIT typed();
}

void TerminalEmulator::flushOutput()
{
    if (m_output.isEmpty())
        return;
    QByteArray out;
    out.swap(m_output);
    // Typed before the session wired the hook: dropped.
    if (onOutput)
        onOutput(out);
}

void TerminalEmulator::finishChange()
{
    if (!m_changed)
        return;
    m_changed = false;
    Q_EMIT contentChanged();
}

TerminalDamage TerminalEmulator::takeDamage()
{
    TerminalDamage out = m_damage;
    if (m_damageFirstRow >= 0) {
        const int sb = scrollbackCount();
        out.firstLine = sb + m_damageFirstRow;
        out.lastLine = sb + m_damageLastRow;
        out.firstColumn = m_damageFirstColumn;
        out.lastColumn = m_damageLastColumn;
    }
    m_damage = {};
    m_damageFirstRow = m_damageLastRow = -1;
    m_damageFirstColumn = m_damageLastColumn = -1;
    return out;
}

} // namespace vt
