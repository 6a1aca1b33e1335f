#pragma once

#include <QWidget>

namespace vt {

// The app's symbol ("assets/brand/symbol.png", a resource of the app) at `size` × `size` points:
// 28 in the top bar, 56 in the frame of the sign-in pages. UI thread.
class BrandMark : public QWidget
{
    Q_OBJECT
public:
    static QString assetPath() { return QStringLiteral(":/assets/brand/symbol.png"); }

    explicit BrandMark(int size, QWidget *parent = nullptr);
    int markSize() const { return m_size; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
};

} // namespace vt
