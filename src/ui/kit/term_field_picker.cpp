#include "ui/kit/term_field_picker.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/popup_card.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace vt {

namespace {

constexpr int menuPadding = 4;
constexpr int menuGap = 4;

// The raised look of a menu (elevation 6).
const QList<BoxShadow> &menuShadows()
{
    static const QList<BoxShadow> shadows{{QColor(0, 0, 0, 0x33), {0, 3}, 5, -1},
                                          {QColor(0, 0, 0, 0x24), {0, 6}, 10, 0},
                                          {QColor(0, 0, 0, 0x1F), {0, 1}, 18, 0}};
    return shadows;
}

TextStyle pickerLabelStyle(const QColor &color, int weight = 400)
{
    return kestrowTextIn(color, 13, false, weight);
}

class PickerAccessible : public QAccessibleWidget
{
public:
    explicit PickerAccessible(TermFieldPickerBase *picker)
        : QAccessibleWidget(picker, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        const auto *picker = static_cast<const TermFieldPickerBase *>(widget());
        if (t == QAccessible::Value)
            return picker->currentLabel();
        if (t == QAccessible::Name && picker->accessibleName().isEmpty())
            return picker->currentLabel();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *pickerAccessible(const QString &, QObject *object)
{
    if (auto *widget = qobject_cast<TermFieldPickerBase *>(object))
        return new PickerAccessible(widget);
    return nullptr;
}

} // namespace

// --- TermPickerMenu ---

TermPickerMenu::TermPickerMenu(const QStringList &labels, const QList<bool> &chosen, int highlighted, QWidget *field)
    : QWidget(field, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_labels(labels)
    , m_chosen(chosen)
    , m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("termPickerMenu"));
    preparePopupWindow(this);
    m_margin = popupShadowMargin(this, menuShadows());
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_NoMouseReplay);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    qreal widest = 0;
    const QFontMetricsF fm(pickerLabelStyle(Qt::black, 500).font());
    for (const QString &l : m_labels)
        widest = std::max(widest, fm.horizontalAdvance(l));
    const int cardW = std::max(field->width(), int(std::ceil(widest)) + 2 * menuPadding + 24);
    const int cardH = int(m_labels.size()) * rowHeight + 2 * menuPadding;
    resize(cardW + 2 * m_margin, cardH + 2 * m_margin);

    QPoint pos = field->mapToGlobal(QPoint(0, field->height() + menuGap)) - QPoint(m_margin, m_margin);
    if (const QScreen *screen = field->screen()) {
        // Keep the card on the screen; above the field when there is no room below.
        const QRect avail = screen->availableGeometry();
        if (pos.y() + height() - m_margin > avail.bottom())
            pos.setY(field->mapToGlobal(QPoint(0, 0)).y() - menuGap - cardH - m_margin);
        pos.setX(
            std::clamp(pos.x(), avail.left() - m_margin, std::max(avail.left(), avail.right() - width() + m_margin)));
    }
    move(pos);
}

QRect TermPickerMenu::card() const
{
    return rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
}

QRect TermPickerMenu::rowRect(int index) const
{
    const QRect c = card();
    return {c.left() + menuPadding, c.top() + menuPadding + index * rowHeight, c.width() - 2 * menuPadding, rowHeight};
}

int TermPickerMenu::rowAt(const QPoint &pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (rowRect(i).contains(pos))
            return i;
    }
    return -1;
}

void TermPickerMenu::choose(int index)
{
    close();
    Q_EMIT chosen(index);
}

void TermPickerMenu::setDanger(int index)
{
    m_danger << index;
    update();
}

void TermPickerMenu::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPopupCard(p, this, QRectF(card()), 12, menuShadows());
    for (int i = 0; i < count(); ++i) {
        const QRectF row(rowRect(i));
        if (i == m_highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(sem.hover);
            p.drawRoundedRect(row, 8, 8);
        }
        const bool chosen = m_chosen.value(i);
        const QRectF text = row.adjusted(12, 0, -12, 0);
        const QColor color = m_danger.contains(i) ? sem.danger : chosen ? sem.accent : sem.text;
        drawTextLine(p, pickerLabelStyle(color, chosen ? 500 : 400), text.left(), text.center().y(), m_labels[i],
                     text.width());
    }
}

void TermPickerMenu::mouseMoveEvent(QMouseEvent *e)
{
    const int row = rowAt(e->position().toPoint());
    if (row != m_highlighted && row >= 0) {
        m_highlighted = row;
        update();
    }
}

void TermPickerMenu::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int row = rowAt(e->position().toPoint());
    if (row >= 0)
        choose(row);
}

void TermPickerMenu::keyPressEvent(QKeyEvent *e)
{
    const int n = count();
    switch (e->key()) {
    case Qt::Key_Down:
        m_highlighted = n == 0 ? -1 : (m_highlighted < 0 ? 0 : std::min(n - 1, m_highlighted + 1));
        break;
    case Qt::Key_Up:
        m_highlighted = n == 0 ? -1 : (m_highlighted < 0 ? n - 1 : std::max(0, m_highlighted - 1));
        break;
    case Qt::Key_Home:
        m_highlighted = n ? 0 : -1;
        break;
    case Qt::Key_End:
        m_highlighted = n - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_highlighted >= 0)
            choose(m_highlighted);
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    update();
}

// --- TermFieldPickerBase ---

TermFieldPickerBase::TermFieldPickerBase(QWidget *parent)
    : TapTarget(parent)
{
    ensureAccessible(pickerAccessible);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &TermFieldPickerBase::openMenu);
}

void TermFieldPickerBase::setContent(const QString &label, const QStringList &labels, const QList<bool> &chosen)
{
    m_label = label;
    m_labels = labels;
    m_chosen = chosen;
    updateGeometry();
    update();
}

int TermFieldPickerBase::selectedIndex() const
{
    return int(m_chosen.indexOf(true));
}

void TermFieldPickerBase::openMenu()
{
    if (m_menu)
        return;
    m_menu = new TermPickerMenu(m_labels, m_chosen, selectedIndex(), this);
    connect(m_menu, &TermPickerMenu::chosen, this, [this](int index) { choose(index); });
    m_menu->show();
    m_menu->setFocus(Qt::PopupFocusReason);
}

QSize TermFieldPickerBase::sizeHint() const
{
    const QFontMetricsF fm(pickerLabelStyle(Qt::black).font());
    qreal widest = fm.horizontalAdvance(m_label);
    for (const QString &l : m_labels)
        widest = std::max(widest, fm.horizontalAdvance(l));
    return {int(std::ceil(widest)) + 12 + 8 + 14 + 8, fieldHeight};
}

QSize TermFieldPickerBase::minimumSizeHint() const
{
    return {12 + 8 + 14 + 24, fieldHeight};
}

void TermFieldPickerBase::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    paintRoundedBox(p, box, 8, sem.surface, sem.lineStrong, 1);
    paintStateLayer(p, box, 8, sem);
    if (m_menu && !isHovered() && !isDown()) // the field stays marked while its menu is open
        paintRoundedBox(p, box, 8, sem.hover, QColor());
    const QRectF chevron(box.right() - 8 - 14, box.center().y() - 7, 14, 14);
    paintKitIcon(p, KitIcon::chevron, chevron, sem.muted);
    drawTextLine(p, pickerLabelStyle(sem.text), 12, box.center().y(), m_label, chevron.left() - 8 - 12);
}

} // namespace vt
