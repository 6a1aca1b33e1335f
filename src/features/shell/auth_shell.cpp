/*
 * Frames a sign-in page with the top bar above, the brand panel at the left of wide windows and
 * the page's widget in a scrolling area beside it. CentredColumn has no layout: it reports its
 * height for a given width to the scroll area, and its place() sets the child's geometry by hand.
 * That runs when the column is resized, when the chosen width changes and when the child asks for
 * a new layout, which an event filter catches.
 */
#include "features/shell/auth_shell.h"

#include "features/shell/brand_mark.h"
#include "features/shell/shell_icons.h"
#include "features/shell/top_bar.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/theme/term_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vt {

namespace {

constexpr int kSide = 24;
constexpr int kTopBottom = 32;

// The round mark before each line of the brand panel: 18 × 18 in `accentBg` with a check mark of
// 11 points in `accent`.
class PointMark : public QWidget
{
public:
    explicit PointMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(sem.accentBg);
        p.drawEllipse(QRectF(rect()));
        // The offset centres the check mark: (18 - 11) / 2 = 3.5.
        paintShellIcon(p, ShellIcon::check, QRectF(3.5, 3.5, 11, 11), sem.accent);
    }
};

QWidget *brandLine(const QString &text, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Aligned to the top, the mark stays beside the first line when the text wraps to several.
    row->addWidget(new PointMark(line), 0, Qt::AlignTop);
    auto *label = new StyledText(text, line);
    label->size(14).role(&Sem::textSub).lineHeight(1.45).letterSpacing(-0.07).wrap();
    // Without a width hint of its own the text takes the width left by the mark and wraps there,
    // and cannot push against the panel's fixed width.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label, 1, Qt::AlignTop);
    return line;
}

// The brand panel: what the app is for, beside the sign-in pages of wide windows.
class BrandPanel : public QWidget
{
public:
    BrandPanel(const AppLocalizations &l10n, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("authBrandPanel"));
        setFixedWidth(AuthShell::panelWidth);
        auto *column = new QVBoxLayout(this);
        // The right border is one point of the inner space.
        column->setContentsMargins(36, 32, 36 + 1, 28);
        column->setSpacing(0);
        // This stretch and the equal one at the end share the spare height, which centres the
        // content vertically.
        column->addStretch(1);
        column->addWidget(new BrandMark(56, this), 0, Qt::AlignLeft);
        column->addSpacing(18);
        auto *headline = new StyledText(l10n.authBrandTitle(), this);
        headline->setObjectName(QStringLiteral("authBrandTitle"));
        headline->size(21).weight(700).wrap();
        column->addWidget(headline);
        column->addSpacing(16);
        for (const QString &text : {l10n.authBrandServers(), l10n.authBrandAgents(), l10n.authBrandSealed()}) {
            QWidget *line = brandLine(text, this);
            line->setObjectName(QStringLiteral("authBrandLine"));
            column->addWidget(line);
            column->addSpacing(10);
        }
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(width() - 1, 0, 1, height()), Tokens::c(this).line);
    }
};

} // namespace

// --- CentredColumn ---

CentredColumn::CentredColumn(QWidget *child, int width, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_width(width)
{
    setObjectName(QStringLiteral("authContent"));
    // The scroll area sizes the column by its height for the viewport's width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // For a widget without a layout, Qt reads this flag from the size policy to learn whether
    // heightForWidth() counts.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (child) {
        // The column owns the child from here on. A null child is allowed: it counts as height 0,
        // so only the margins remain.
        child->setParent(this);
        child->installEventFilter(this);
    }
}

void CentredColumn::setChosenWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    // The new height goes to the scroll area through updateGeometry(). The child is also placed at
    // once, because the column may keep its size and then gets no resize event.
    updateGeometry();
    place();
}

int CentredColumn::childWidthAt(int width) const
{
    // The chosen width is an upper bound. With 400 chosen, a column 500 wide gives 400, one 300
    // wide gives 300 - 48 = 252, and one below 48 gives 0 instead of a negative width.
    return std::max(0, std::min(m_width, width - 2 * kSide));
}

int CentredColumn::childHeightAt(int childWidth) const
{
    if (!m_child)
        return 0;
    // A child with wrapping text grows taller as it gets narrower, so its height is asked for at
    // the real width; otherwise the hint's height holds for every width.
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(childWidth) : m_child->sizeHint().height();
}

QSize CentredColumn::sizeHint() const
{
    return {m_width + 2 * kSide, childHeightAt(m_width) + 2 * kTopBottom};
}

QSize CentredColumn::minimumSizeHint() const
{
    // Sets no lower bound, so the column can shrink with the viewport and the child narrows with
    // it.
    return {0, 0};
}

int CentredColumn::heightForWidth(int width) const
{
    return childHeightAt(childWidthAt(width)) + 2 * kTopBottom;
}

void CentredColumn::resizeEvent(QResizeEvent *)
{
    place();
}

bool CentredColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this request to the child when its content needs a new layout, such as after a text
    // changed. As no layout manages the child, its geometry has to be redone here. The event is
    // not consumed, so the child still handles it.
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void CentredColumn::place()
{
    if (!m_child)
        return;
    const int w = childWidthAt(width());
    const int h = childHeightAt(w);
    const int x = (width() - w) / 2;
    // Centres the child but never puts it closer to the top than the margin. In a column 600 high,
    // a child of 300 lands at 150. A child of 560 would land at 20 and gets 32; heightForWidth()
    // asks for 624 in that case, which leaves 32 below it too.
    const int y = std::max(kTopBottom, (height() - h) / 2);
    m_child->setGeometry(x, y, w, h);
}

// --- AuthShell ---

AuthShell::AuthShell(QWidget *child, int width, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("authShell"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new TopBar(true, context, this);
    column->addWidget(m_topBar);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);

    m_panel = new BrandPanel(context.l10n, this);
    row->addWidget(m_panel);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("authContentArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch the column to at least the viewport's height, which place()
    // needs to centre a short page.
    m_scroll->setWidgetResizable(true);
    // No sideways scrolling is needed, as the child's width follows the viewport's.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new CentredColumn(child, width, m_scroll);
    m_column->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    row->addWidget(m_scroll, 1);
}

void AuthShell::setContentWidth(int width)
{
    m_column->setChosenWidth(width);
}

void AuthShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Tokens::c(this).bg);
}

void AuthShell::resizeEvent(QResizeEvent *)
{
    // Decided by the shell's own width, with `panelFrom` itself still showing the panel. While it
    // is hidden, the row gives its space to the scroll area.
    m_panel->setVisible(width() >= panelFrom);
}

} // namespace vt
