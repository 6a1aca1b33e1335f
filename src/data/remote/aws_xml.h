#pragma once
// The small XML reader of the AWS Query API answers: element names without namespace prefixes,
// child elements in document order and each element's own character data. Attributes, comments,
// processing instructions and declarations are dropped; nothing is validated.

#include <QString>
#include <QStringList>

#include <tl/expected.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace vt {

class XmlNode
{
public:
    XmlNode() = default;
    explicit XmlNode(QString name)
        : m_name(std::move(name))
    {
    }

    const QString &name() const { return m_name; }
    const std::vector<XmlNode> &children() const { return m_children; }
    // The own character data, white space trimmed at both ends.
    QString text() const { return m_text.trimmed(); }

    // The first direct child of that name.
    const XmlNode *child(QStringView name) const;
    // The `text` of `child(name)`; none without such a child.
    std::optional<QString> textOf(QStringView name) const;

    class Range;
    using FindRange = Range;
    using PathRange = Range;
    // Every descendant of that name (not the node itself), depth first in document order; lazy.
    FindRange find(QString name) const;
    // The elements reached by "a/b/c" from this node, each name stepping to direct children; lazy.
    PathRange path(const QString &p) const;

private:
    friend class XmlBuilder;
    QString m_name;
    std::vector<XmlNode> m_children;
    QString m_text;
};

// A lazy walk over a tree: every descendant of one name, depth first in document order, or the
// elements a path of names reaches step by step through direct children. Iterators own what they
// need; the tree must outlive them.
class XmlNode::Range
{
public:
    enum class Walk { descendants, path };

    class iterator
    {
    public:
        using value_type = XmlNode;
        using difference_type = std::ptrdiff_t;
        using reference = const XmlNode &;
        using pointer = const XmlNode *;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        reference operator*() const { return *m_current; }
        pointer operator->() const { return m_current; }
        iterator &operator++()
        {
            advance();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_current == b.m_current; }

    private:
        friend class Range;
        iterator(const XmlNode *root, QStringList names, Walk walk);
        void advance();
        QStringList m_names;
        Walk m_walk = Walk::descendants;
        // Each level: the parent and the index of its next child to visit.
        std::vector<std::pair<const XmlNode *, std::size_t>> m_stack;
        const XmlNode *m_current = nullptr;
    };

    Range(const XmlNode *root, QStringList names, Walk walk)
        : m_root(root)
        , m_names(std::move(names))
        , m_walk(walk)
    {
    }
    iterator begin() const { return iterator(m_root, m_names, m_walk); }
    iterator end() const { return {}; }
    // The first element, or null.
    const XmlNode *first() const { return begin().operator->(); }
    qsizetype count() const;

private:
    const XmlNode *m_root;
    QStringList m_names;
    Walk m_walk;
};

// Untrusted answers are bounded: deeper nesting or longer text is refused before any tree is built.
inline constexpr int maxXmlDepth = 256;
inline constexpr qsizetype maxXmlLength = qsizetype(32) << 20;

// The root element of `text`, or the reader's message ("닫는 태그가 맞지 않음: b", "맨 위 요소가 둘", …).
tl::expected<XmlNode, QString> parseXml(QStringView text);

} // namespace vt
