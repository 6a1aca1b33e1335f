#pragma once

#include <QWidget>

namespace vt {

class Services;

// The app's root view. The app draws its own top band (the window has no system title bar; the
// runner's window buttons sit at its left).
class VelmarTermApp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int topBandHeight = 40;

    explicit VelmarTermApp(const Services &services, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Services &m_services;
};

// The root view the composition root shows (the runner hands this in).
QWidget *makeVelmarTermApp(const Services &services);

} // namespace vt
