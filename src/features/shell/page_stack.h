#pragma once

#include <QStackedWidget>
#include <QUrl>

#include <functional>

namespace vt {

// A page that wants to hear that its location changed while it stays (another query on a page
// keyed by its path).
class RoutedPage
{
public:
    virtual ~RoutedPage() = default;
    virtual void setLocation(const QUrl &location) = 0;
};

// A navigator: shows one page at a time, keyed. Showing the key of the current page keeps that
// page (and tells it the new location); another key builds a new page and disposes of the old.
// Pages change without animation. UI thread.
class PageStack : public QStackedWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *()>;

    explicit PageStack(QWidget *parent = nullptr);

    // Returns the page now shown.
    QWidget *show(const QString &key, const QUrl &location, const Builder &build);
    void clear();

    QWidget *page() const { return currentWidget(); }
    const QString &key() const { return m_key; }
    // Pages built so far, for tests that check that a page was kept or built anew.
    int builtCount() const { return m_built; }

private:
    QString m_key;
    int m_built = 0;
};

} // namespace vt
