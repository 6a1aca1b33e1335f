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

    class FindRange;
    class PathRange;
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

// Depth-first walk over the descendants whose name matches. Iterators own what they need.
class XmlNode::FindRange
{
public:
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
        iterator &operator++();
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_current == b.m_current; }

    private:
        friend class FindRange;
        iterator(const XmlNode *root, QString name);
        void advance();
        QString m_name;
        // Each level: the parent and the index of the next child to visit.
        std::vector<std::pair<const XmlNode *, std::size_t>> m_stack;
        const XmlNode *m_current = nullptr;
    };

    FindRange(const XmlNode *root, QString name)
        : m_root(root)
        , m_name(std::move(name))
    {
    }
    iterator begin() const { return iterator(m_root, m_name); }
    iterator end() const { return {}; }
    // The first match, or null.
    const XmlNode *first() const { return begin().operator->(); }

private:
    const XmlNode *m_root;
    QString m_name;
};

// Step-by-step walk through direct children named by each path segment.
class XmlNode::PathRange
{
public:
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
        iterator &operator++();
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator &a, const iterator &b) { return a.m_current == b.m_current; }

    private:
        friend class PathRange;
        iterator(const XmlNode *root, QStringList names);
        void advance();
        QStringList m_names;
        std::vector<std::pair<const XmlNode *, std::size_t>> m_stack;
        const XmlNode *m_current = nullptr;
    };

    PathRange(const XmlNode *root, QStringList names)
        : m_root(root)
        , m_names(std::move(names))
    {
    }
    iterator begin() const { return iterator(m_root, m_names); }
    iterator end() const { return {}; }
    qsizetype count() const;

private:
    const XmlNode *m_root;
    QStringList m_names;
};

// Untrusted answers are bounded: deeper nesting or longer text is refused before any tree is built.
inline constexpr int maxXmlDepth = 256;
inline constexpr qsizetype maxXmlLength = qsizetype(32) << 20;

// The root element of `text`, or the reader's message ("닫는 태그가 맞지 않음: b", "맨 위 요소가 둘", …).
tl::expected<XmlNode, QString> parseXml(QStringView text);

} // namespace vt
