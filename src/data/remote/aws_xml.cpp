/*
 * Reads XML text into a tree of XmlNode and walks that tree lazily. XmlBuilder::parse makes one
 * forward pass from "<" to "<", keeps a stack of the open elements, and adds text and children to
 * the innermost one; the first structural error ends the pass with a message. Element names lose
 * their prefix on the way in, so lookups use local names. Lookups hand out pointers into the tree,
 * and the ranges keep a pointer to their start node, so the tree must stay alive and unchanged
 * while they are used.
 */
#include "data/remote/aws_xml.h"

namespace vt {
namespace {

QString localName(QStringView name)
{
    // "ns:Item" gives "Item"; a name without a colon is returned whole.
    const qsizetype colon = name.indexOf(u':');
    return (colon < 0 ? name : name.mid(colon + 1)).toString();
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A numeric reference "&#…;" or "&#x…;" starting at `at`: its code point and length, or none when it
// is not one. Code points beyond U+10FFFF and surrogates count as not one, so they stay as written.
std::optional<std::pair<char32_t, qsizetype>> numericReference(QStringView s, qsizetype at)
{
    // Trace for "&#x41;" at 0: the digits start at 3, the value becomes 0x41, the loop stops at
    // the ";" at 5, and the length is 5 + 1 - 0 = 6.
    qsizetype i = at + 2; // past "&#"
    const bool hex = i < s.size() && s[i] == u'x';
    if (hex)
        ++i;
    const qsizetype digitsStart = i;
    char32_t value = 0;
    bool tooLarge = false;
    for (; i < s.size(); ++i) {
        const int d = hex ? hexValue(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i].unicode() - u'0' : -1);
        if (d < 0)
            break;
        // Once the value is too large it stops growing, though the digits are still passed over.
        // Otherwise "&#x100000041;" would wrap around in 32 bits and come out as "A".
        if (!tooLarge) {
            value = value * (hex ? 16 : 10) + char32_t(d);
            tooLarge = value > 0x10FFFF;
        }
    }
    // Refuses a reference without digits, one cut off by the end of the text, and one not closed
    // by ";".
    if (i == digitsStart || i >= s.size() || s[i] != u';')
        return std::nullopt;
    if (tooLarge || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return std::pair{value, i + 1 - at};
}

// One pass over the five named and the numeric references; anything else stays as it is.
QString decodeReferences(QStringView s)
{
    static constexpr std::pair<QStringView, QChar> named[] = {
        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] != u'&') {
            out.append(s[i++]);
            continue;
        }
        // Replacements go to `out` and are not scanned again, so "&amp;lt;" gives the text "&lt;"
        // and not "<".
        const QStringView rest = s.mid(i);
        bool replaced = false;
        if (rest.startsWith(u"&#")) {
            if (const auto ref = numericReference(s, i)) {
                const char32_t code = ref->first;
                // fromUcs4 yields two UTF-16 units for a code point above U+FFFF, so the result is
                // appended as a view and not as one QChar.
                out.append(QStringView(QChar::fromUcs4(code)));
                i += ref->second;
                replaced = true;
            }
        } else {
            for (const auto &[entity, c] : named) {
                if (rest.startsWith(entity)) {
                    out.append(c);
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        // For an unknown or broken reference just the "&" is copied; the characters after it go
        // through the loop as ordinary text.
        if (!replaced)
            out.append(s[i++]);
    }
    return out;
}

// The position of the ">" closing the start tag at `from` (its "<"); quoted values may hold ">".
qsizetype tagEnd(QStringView s, qsizetype from)
{
    // A null QChar means outside quotes. Inside, just the same quote character ends the value, so
    // an apostrophe within double quotes does no harm.
    QChar quote;
    for (qsizetype i = from + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

} // namespace

// Builds the tree; a friend of XmlNode so the text buffers and children stay private to readers.
class XmlBuilder
{
public:
    static tl::expected<XmlNode, QString> parse(QStringView s)
    {
        if (s.size() > maxXmlLength)
            return tl::unexpected(QStringLiteral("XML 이 너무 큼"));
        std::optional<XmlNode> root;
        // Pointers into the growing tree, outermost first. They stay valid because a child is
        // added only to the last one, whose own children are all closed by then.
        std::vector<XmlNode *> open;
        qsizetype pos = 0;
        auto fail = [](const QString &message) { return tl::unexpected(message); };

        while (true) {
            qsizetype lt = s.indexOf(u'<', pos);
            const qsizetype stretchEnd = lt < 0 ? s.size() : lt;
            // Text outside the root is dropped. Pieces around a child are joined: "<a>x<b/>y</a>"
            // gives `a` the text "xy".
            if (!open.empty() && stretchEnd > pos) {
                const QStringView stretch = s.mid(pos, stretchEnd - pos);
                if (stretch.contains(u'&'))
                    open.back()->m_text += decodeReferences(stretch);
                else
                    open.back()->m_text += stretch;
            }
            if (lt < 0)
                break;
            const QStringView at = s.mid(lt);
            if (at.startsWith(u"<?")) {
                const qsizetype end = s.indexOf(u"?>", lt + 2);
                if (end < 0)
                    return fail(QStringLiteral("?> 가 없음"));
                pos = end + 2;
            } else if (at.startsWith(u"<!--")) {
                const qsizetype end = s.indexOf(u"-->", lt + 4);
                if (end < 0)
                    return fail(QStringLiteral("--> 가 없음"));
                pos = end + 3;
            } else if (at.startsWith(u"<![CDATA[")) {
                // Nine is the length of "<![CDATA[". The content is added as written, since
                // references have no meaning inside CDATA.
                const qsizetype start = lt + 9;
                const qsizetype end = s.indexOf(u"]]>", start);
                if (end < 0)
                    return fail(QStringLiteral("CDATA 가 닫히지 않음"));
                if (!open.empty())
                    open.back()->m_text += s.mid(start, end - start);
                pos = end + 3;
            } else if (at.startsWith(u"<!")) {
                const qsizetype end = s.indexOf(u'>', lt + 2);
                if (end < 0)
                    return fail(QStringLiteral("> 가 없음"));
                pos = end + 1;
            } else if (at.startsWith(u"</")) {
                const qsizetype end = s.indexOf(u'>', lt + 2);
                if (end < 0 || open.empty())
                    return fail(QStringLiteral("닫는 태그가 맞지 않음"));
                // The prefix is dropped here as in the start tag, so the comparison is between
                // local names.
                const QString name = localName(s.mid(lt + 2, end - lt - 2).trimmed());
                if (name != open.back()->m_name)
                    return fail(QStringLiteral("닫는 태그가 맞지 않음: ") + name);
                open.pop_back();
                pos = end + 1;
            } else {
                const qsizetype end = tagEnd(s, lt);
                if (end < 0)
                    return fail(QStringLiteral("태그가 닫히지 않음"));
                QStringView tag = s.mid(lt + 1, end - lt - 1);
                // The slash of "<a/>" must go before the name is read, or the name would be "a/".
                const bool empty = tag.endsWith(u'/');
                if (empty)
                    tag.chop(1);
                tag = tag.trimmed();
                qsizetype nameEnd = 0;
                while (nameEnd < tag.size() && !tag[nameEnd].isSpace())
                    ++nameEnd;
                XmlNode node(localName(tag.first(nameEnd)));
                XmlNode *placed = nullptr;
                if (open.empty()) {
                    if (root)
                        return fail(QStringLiteral("맨 위 요소가 둘"));
                    root.emplace(std::move(node));
                    placed = &*root;
                } else {
                    // Only the innermost element grows; the open ones above it do not move.
                    open.back()->m_children.push_back(std::move(node));
                    placed = &open.back()->m_children.back();
                }
                if (!empty) {
                    // 256 elements may be open at once, and the next one that is not self-closing
                    // is refused. The bound also limits recursion when the nested nodes are
                    // destroyed.
                    if (open.size() >= std::size_t(maxXmlDepth))
                        return fail(QStringLiteral("XML 이 너무 깊음"));
                    open.push_back(placed);
                }
                pos = end + 1;
            }
        }
        // Catches text without an element, and input that ends too early, such as "<a><b></b>".
        if (!root || !open.empty())
            return fail(QStringLiteral("XML 이 아니거나 닫히지 않음"));
        // Moves the tree into the result; a plain `*root` would copy every node.
        return std::move(*root);
    }
};

const XmlNode *XmlNode::child(QStringView name) const
{
    for (const XmlNode &c : m_children) {
        if (c.m_name == name)
            return &c;
    }
    return nullptr;
}

std::optional<QString> XmlNode::textOf(QStringView name) const
{
    const XmlNode *c = child(name);
    // An element that is present but empty gives an empty string, which differs from none.
    return c ? std::optional<QString>(c->text()) : std::nullopt;
}

XmlNode::Range XmlNode::find(QString name) const
{
    return Range(this, {std::move(name)}, Range::Walk::descendants);
}

XmlNode::Range XmlNode::path(const QString &p) const
{
    return Range(this, p.split(u'/'), Range::Walk::path);
}

XmlNode::Range::iterator::iterator(const XmlNode *root, QStringList names, Walk walk)
    : m_names(std::move(names))
    , m_walk(walk)
{
    // Moving to the first match here lets begin() point at an element. Without a match m_current
    // stays null, which equals end().
    if (!m_names.isEmpty()) {
        m_stack.emplace_back(root, 0);
        advance();
    }
}

// Pre-order. Descendants: every element is entered, those of the name are yielded. Path: level k
// walks the children of an element reached by the first k names; only matches are entered.
void XmlNode::Range::iterator::advance()
{
    m_current = nullptr;
    while (!m_stack.empty()) {
        // These are references into m_stack, so the index is raised before any emplace_back, which
        // may move the storage. `node` points into the tree and is not affected.
        auto &[parent, index] = m_stack.back();
        if (index >= parent->m_children.size()) {
            m_stack.pop_back();
            continue;
        }
        const XmlNode *node = &parent->m_children[index++];
        if (m_walk == Walk::descendants) {
            // Pushed before the name test, so the walk goes on inside a match and finds nested
            // elements of the same name.
            m_stack.emplace_back(node, 0);
            if (node->m_name == m_names.first()) {
                m_current = node;
                return;
            }
            continue;
        }
        // The stack depth selects the name: with "a/b", children of the start node are compared
        // with "a", and children of a matching "a" with "b". A match of the last name is yielded
        // without being entered.
        const std::size_t level = m_stack.size() - 1;
        if (node->m_name != m_names[qsizetype(level)])
            continue;
        if (level + 1 == std::size_t(m_names.size())) {
            m_current = node;
            return;
        }
        m_stack.emplace_back(node, 0);
    }
}

qsizetype XmlNode::Range::count() const
{
    qsizetype n = 0;
    // Walks the whole range from its start on each call.
    for (auto it = begin(); it != end(); ++it)
        ++n;
    return n;
}

tl::expected<XmlNode, QString> parseXml(QStringView text)
{
    return XmlBuilder::parse(text);
}

} // namespace vt
