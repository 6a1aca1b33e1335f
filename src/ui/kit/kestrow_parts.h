#pragma once

#include "domain/models/server_grade.h"
#include "ui/kit/frame_pacer.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace vt {

// A colour of the `Sem` set, named by its role.
using SemRole = QColor Sem::*;

// The text style of every page: "D2Coding" when `mono`, else "Pretendard"; line height 1.45;
// letter spacing 0 for mono, −0.4 from size 21 up, else −0.07. Colour defaults to `text`.
TextStyle kestrowText(const QWidget *context, qreal size, std::optional<QColor> color = {}, bool mono = false,
                      int weight = 400);
// Same, with the colour given directly (no theme lookup).
TextStyle kestrowTextIn(QColor color, qreal size, bool mono = false, int weight = 400);
// Texts of a table's head row: size 12, medium, `muted`.
TextStyle kestrowTableHead(const QWidget *context);

// Page margins for a window `width`: sides 32 from 768 up (else 20), top 32 from 1024 up (else
// 24), bottom 32.
QMargins pagePadding(int width);

// Production `danger`, staging `warn`, development `ok`.
QColor gradeColorOf(const QWidget *context, ServerGrade grade);
QColor gradeColorIn(const Sem &sem, ServerGrade grade);

// A 1-wide hairline in `line` (or another role), horizontal unless told otherwise.
class HRule : public QWidget
{
    Q_OBJECT
public:
    explicit HRule(QWidget *parent = nullptr, SemRole role = &Sem::line);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    SemRole m_role;
};

// One of the kit's painted icons in a `Sem` role.
class KitIconView : public QWidget
{
    Q_OBJECT
public:
    KitIconView(KitIcon icon, int size, SemRole role, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    KitIcon m_icon;
    int m_size;
    SemRole m_role;
};

// A key cap: `sunken` background, radius 4, the keys in mono 12 `faint`.
class Kbd : public QWidget
{
    Q_OBJECT
public:
    explicit Kbd(const QString &keys, QWidget *parent = nullptr);
    const QString &keys() const { return m_keys; }
    QSize sizeHint() const override;

    // Size and drawing shared with controls that show a key cap inside themselves.
    static QSizeF capSize(const QString &keys);
    static void paintCap(QPainter &painter, const QPointF &topLeft, const QString &keys, const Sem &sem);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_keys;
};

// A count pill: at least 18 wide, 18 high, in `color` ringed 2 wide with the page background;
// "99+" from 100 on. Takes no taps. A new count is repainted at once after a quiet spell, then at
// most once per `repaintInterval` while it keeps moving (`count` is always the latest).
class CountDot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int repaintInterval = 100; // ms

    explicit CountDot(int count, std::optional<QColor> color = {}, QWidget *parent = nullptr);
    void setCount(int count);
    void setColor(std::optional<QColor> color);
    int count() const { return m_count; }
    QString shownText() const;
    QSize sizeHint() const override;

    static QString textFor(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_count;
    std::optional<QColor> m_color; // default `danger`
    FramePacer m_repaint;
};

// The signed-in person's initial: a circle in `accentBg` with the name's first character.
class Avatar : public QWidget
{
    Q_OBJECT
public:
    explicit Avatar(const QString &name, int size = 28, QWidget *parent = nullptr);
    void setName(const QString &name);
    // The first user-perceived character of `name`, or "?" when it is empty.
    static QString initialOf(const QString &name);
    QString initial() const { return initialOf(m_name); }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    int m_size;
};

// The grade colour bar: 3 wide, `height` high, radius 2.
class GradeBar : public QWidget
{
    Q_OBJECT
public:
    explicit GradeBar(ServerGrade grade, int height = 14, QWidget *parent = nullptr);
    void setGrade(ServerGrade grade);
    ServerGrade grade() const { return m_grade; }
    QSize sizeHint() const override { return {3, m_height}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ServerGrade m_grade;
    int m_height;
};

// The dashed "add" placeholder: the full width, `height` high, a dashed `lineStrong` outline
// (dash 5 every 9, stroke 1.2) at radius 16, the hover overlay under the pointer; a tap calls
// `onTap`. The child is laid out inside, centred.
class DashedBox : public QAbstractButton
{
    Q_OBJECT
public:
    DashedBox(QWidget *child, std::function<void()> onTap, int height = 168, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    std::function<void()> m_onTap;
    int m_height;
};

} // namespace vt
