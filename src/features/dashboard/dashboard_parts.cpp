/*
 * Builds the pieces of the dashboard: the zone card with its chart and figures, the invitation
 * with its ghost cards, and the dialog that picks a day. A ZoneCardState goes into
 * ZoneCard::setState, which updates the card's head in place and builds a fresh body only when
 * something the body shows has changed; that body holds either one note or a SparkChart over the
 * figures. Spark never marks a bucket by itself: it signals the pointer's bucket, and
 * SparkChart::hover sets both the mark and the header text from it. The free functions at the top
 * hold the arithmetic and text formats, apart from any widget. The day picker ends through
 * DialogRoute::pop, and pickDay turns the popped value into a date or none.
 */
#include "features/dashboard/dashboard_parts.h"

#include "app/cloud/cf_dashboard.h"
#include "features/cloud/cf_zones_tab.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/themed_calendar.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vt::dashboard {

namespace {

// The card leaves 300 − 2 × 14 = 272 for its content. Two figures of 128 and the gap between them
// fit into that and a third does not, so changing either number can change how the figures wrap.
constexpr int kCardPadding = 14;
constexpr int kFigureWidth = 128;

// The defaults suit the chart's captions; the size and role setters chain and act on the same
// label, so callers may go on to style the one returned.
StyledText *smallText(const QString &text, QWidget *parent, SemRole role = &Sem::muted, int size = 12)
{
    auto *label = new StyledText(text, parent);
    label->size(size).role(role);
    return label;
}

// The tile of the invitation: `accentBg` at radius 10 with the plus in `accent`.
class ConnectTile : public QWidget
{
public:
    explicit ConnectTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), 10, sem.accentBg, QColor());
        paintShellIcon(p, ShellIcon::plus, QRectF(9, 9, 18, 18), sem.accent);
    }
};

// One label over its value.
QWidget *figure(const QString &label, const QString &value, SemRole role, QWidget *parent)
{
    // The object names given here are what ZoneCard::figures() searches for, so renaming one
    // empties that list.
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dashFigure"));
    box->setFixedWidth(kFigureWidth);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *top = smallText(label, box, &Sem::muted, 13);
    top->setObjectName(QStringLiteral("dashFigureLabel"));
    column->addWidget(top);
    auto *bottom = new StyledText(value, box);
    bottom->setObjectName(QStringLiteral("dashFigureValue"));
    bottom->size(15).weight(700).role(role).maxLines(1);
    column->addWidget(bottom);
    return box;
}

} // namespace

// With 24 buckets over a width of 272, x = 100 gives 100 / 272 × 23 ≈ 8.46 and so bucket 8. Each
// inner point thus owns half the gap on both of its sides, while the first and the last own half a
// gap.
std::optional<int> bucketAt(qreal x, qreal width, int count)
{
    // A width of zero would divide by zero, and a single value has no line to point at.
    if (count < 2 || width <= 0)
        return std::nullopt;
    // The pointer can lie outside the widget while a button is held: x = −20 rounds to −2 here and
    // is clamped to 0. Clamping happens before the narrowing to int, so a far-off position can't
    // overflow it.
    const long long at = std::llround(x / width * (count - 1));
    return int(std::clamp<long long>(at, 0, count - 1));
}

QList<QPointF> sparkPoints(const std::vector<std::int64_t> &values, QSizeF size)
{
    QList<QPointF> points;
    const std::size_t n = values.size();
    if (n < 2)
        return points;
    // The floor of 1 avoids a division by zero for a series of zeros, which then lies flat along
    // the bottom.
    const qreal top = qreal(std::max<std::int64_t>(1, *std::max_element(values.begin(), values.end())));
    for (std::size_t i = 0; i < n; ++i) {
        const qreal x = qreal(i) * size.width() / qreal(n - 1);
        // At height 44 the values 0, 5 and 10 land on y = 43, 22 and 1. The margin of 1 at both
        // ends leaves room for half of the 1.6 wide stroke, which would otherwise be cut off at
        // the widget's edge.
        const qreal y = size.height() - qreal(values[i]) / top * (size.height() - 2) - 1;
        points << QPointF(x, y);
    }
    return points;
}

QString bucketTime(Instant start, bool hourly)
{
    // The bucket starts at an absolute instant, so the same bucket reads differently in another
    // system time zone.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(start.millis(), Qt::LocalTime);
    // The locale is fixed and does not follow the system's. Neither form pads with zeros, so 3
    // a.m. on 5 March reads "3/5 3시".
    return QLocale(QLocale::Korean).toString(local, hourly ? QStringLiteral("M/d H시") : QStringLiteral("M/d"));
}

QString cacheRatio(std::int64_t cached, std::int64_t requests)
{
    // 1 cached of 8 requests gives 12.5. The conversion to double comes before the division, since
    // integers would truncate the ratio to 0.
    const double ratio = requests > 0 ? double(cached) / double(requests) * 100.0 : 0.0;
    return QString::number(ratio, 'f', 1) + QLatin1Char('%');
}

int ghostCountFor(int availableWidth)
{
    // The invitation takes 300 and each ghost 300 plus a gap of 12. A width of 924 gives (924 −
    // 300) / 312 = 2, and 923 gives 1. Width 0 gives −1, which the clamp raises to 1, so one ghost
    // stays however narrow the page is. The numbers must follow the sizes and the spacing set in
    // EmptyDashboard.
    const int fits = int(std::floor(double(availableWidth - 300) / 312.0));
    return std::clamp(fits, 1, 2);
}

// --- Spark

Spark::Spark(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashSpark"));
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, Qt sends move events only while a button is held, and the hover would need
    // a press.
    setMouseTracking(true);
}

// The hovered bucket is left as it was, even if the new series is shorter; paintEvent checks it
// against the points before drawing.
void Spark::setValues(std::vector<std::int64_t> values)
{
    if (values == m_values)
        return;
    m_values = std::move(values);
    update();
}

void Spark::setRole(SemRole role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

// Called from SparkChart::hover, so the mark on the line and the header text change together.
void Spark::setHovered(std::optional<int> bucket)
{
    if (bucket == m_hovered)
        return;
    m_hovered = bucket;
    update();
}

// Only reports the bucket and changes nothing here. With fewer than two values there is no bucket,
// and no signal goes out.
void Spark::mouseMoveEvent(QMouseEvent *e)
{
    const std::optional<int> bucket = bucketAt(e->position().x(), width(), int(m_values.size()));
    if (bucket)
        Q_EMIT pointerOver(bucket);
    QWidget::mouseMoveEvent(e);
}

void Spark::leaveEvent(QEvent *e)
{
    Q_EMIT pointerOver(std::nullopt);
    QWidget::leaveEvent(e);
}

// The points are worked out from the current size on each paint, so a resize leaves no stored
// geometry to refresh.
void Spark::paintEvent(QPaintEvent *)
{
    const QList<QPointF> points = sparkPoints(m_values, QSizeF(size()));
    if (points.isEmpty())
        return;
    const Sem &sem = Tokens::c(this);
    const QColor color = sem.*m_role;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    // The first point lies at x = 0 and the last at the full width, so going down to both bottom
    // corners closes the area with upright sides. The line is copied first because the stroke
    // below must not run along those sides.
    QPainterPath area = line;
    area.lineTo(width(), height());
    area.lineTo(0, height());
    area.closeSubpath();
    QColor fill = color;
    fill.setAlphaF(0.12);
    p.fillPath(area, fill);
    QPen pen(color, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.strokePath(line, pen);
    // The index may be older than the values, so it is checked against the points of this paint.
    // The rule and the dot come after the stroke in order to lie on top of it.
    if (m_hovered && *m_hovered >= 0 && *m_hovered < points.size()) {
        const QPointF at = points[*m_hovered];
        p.setPen(QPen(sem.line, 1));
        p.drawLine(QPointF(at.x(), 0), QPointF(at.x(), height()));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at, 3, 3);
    }
}

// --- SparkChart

SparkChart::SparkChart(const AppLocalizations &l10n, const CfZoneStats &stats, SemRole role, QWidget *parent)
    : QWidget(parent)
    , m_l10n(l10n)
    , m_stats(stats)
{
    // The statistics are copied and the widgets are built once, so new numbers need a new chart;
    // ZoneCard::rebuildBody makes one.
    setObjectName(QStringLiteral("dashChart"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // An empty daily series also ends here. An hourly series with fewer than two buckets goes on
    // to the full layout, where the spark simply draws nothing. After the early return the spark,
    // label and maximum stay null, which hover() and callers of the accessors have to allow for.
    if (!stats.hourly && stats.series.size() <= 1) {
        // The day lies beyond the hourly records: one total, nothing to draw.
        m_dayTotal = smallText(l10n.dashDayTotal(), this);
        m_dayTotal->setObjectName(QStringLiteral("dashDayTotal"));
        m_dayTotal->align(Qt::AlignCenter).wrap();
        // As tall as the spark that it replaces.
        m_dayTotal->setMinimumHeight(Spark::chartHeight);
        column->addWidget(m_dayTotal);
        return;
    }
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    m_label = smallText(QString(), this);
    m_label->setObjectName(QStringLiteral("dashChartLabel"));
    m_label->maxLines(1);
    head->addWidget(m_label, 1);
    // max_element returns the end iterator for an empty series, which must not be dereferenced.
    const std::int64_t top = stats.series.empty() ? 0 : *std::max_element(stats.series.begin(), stats.series.end());
    m_max = smallText(l10n.dashMax(cfCount(top)), this);
    m_max->setObjectName(QStringLiteral("dashChartMax"));
    head->addWidget(m_max);
    column->addLayout(head);

    m_spark = new Spark(this);
    m_spark->setValues(stats.series);
    m_spark->setRole(role);
    connect(m_spark, &Spark::pointerOver, this, &SparkChart::hover);
    column->addWidget(m_spark);

    // With a single time both edges would carry the same text, so the foot is left out and
    // edgeTimes() is empty.
    if (stats.times.size() > 1) {
        auto *foot = new QHBoxLayout;
        m_first = smallText(bucketTime(stats.times.front(), stats.hourly), this);
        m_first->setObjectName(QStringLiteral("dashChartFirst"));
        foot->addWidget(m_first);
        foot->addStretch(1);
        m_last = smallText(bucketTime(stats.times.back(), stats.hourly), this);
        m_last->setObjectName(QStringLiteral("dashChartLast"));
        foot->addWidget(m_last);
        column->addLayout(foot);
    }
    // Fills the label, which was created empty. It must follow the creation of the spark, because
    // hover() returns at once without one.
    hover(std::nullopt);
}

QStringList SparkChart::edgeTimes() const
{
    if (!m_first || !m_last)
        return {};
    return {m_first->text(), m_last->text()};
}

// Sets the spark's mark and the header from the same bucket; none brings back the caption that
// tells what the series counts.
void SparkChart::hover(std::optional<int> bucket)
{
    if (!m_spark)
        return;
    m_spark->setHovered(bucket);
    const auto i = bucket ? std::size_t(*bucket) : 0;
    // Series and times are checked separately, since nothing here ensures that they are equally
    // long. A bucket missing from either falls back to the caption.
    if (bucket && *bucket >= 0 && i < m_stats.series.size() && i < m_stats.times.size()) {
        m_label->setText(bucketTime(m_stats.times[i], m_stats.hourly)
                         + QStringLiteral(" · ") + cfCount(m_stats.series[i]));
        m_label->weight(600).role(&Sem::text);
    } else {
        // The label is reused, so the weight and role of a hovered bucket have to be undone along
        // with its text.
        m_label->setText(m_stats.hourly ? m_l10n.dashRequestsHourly() : m_l10n.dashRequestsDaily());
        m_label->weight(400).role(&Sem::muted);
    }
}

// --- ZoneCard

ZoneCard::ZoneCard(const AppLocalizations &l10n, QString zoneId, std::function<void()> onTap, QWidget *parent)
    : TapTarget(parent)
    , m_l10n(l10n)
    , m_zoneId(std::move(zoneId))
{
    // Builds only the head, with empty texts. The card has no body until the first setState(), and
    // chart(), figures() and noteText() give null or empty results until then.
    setObjectName(QStringLiteral("dashZoneCard"));
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    m_column->setSpacing(10);
    auto *head = new QVBoxLayout;
    head->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    m_name = new StyledText(QString(), this);
    m_name->setObjectName(QStringLiteral("dashZoneName"));
    m_name->size(15).weight(700).maxLines(1);
    nameLine->addWidget(m_name, 1);
    m_pill = new cfzones::Pill(l10n.cfLevelUnderAttack(), cfzones::Pill::Look::warning, this);
    m_pill->setObjectName(QStringLiteral("dashAttackPill"));
    nameLine->addWidget(m_pill);
    head->addLayout(nameLine);
    m_account = smallText(QString(), this, &Sem::muted, 13);
    m_account->setObjectName(QStringLiteral("dashZoneAccount"));
    m_account->maxLines(1);
    head->addWidget(m_account);
    m_column->addLayout(head);
    // The callback moves into the connection and lives as long as the card; an empty one makes
    // taps do nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void ZoneCard::setState(const ZoneCardState &state)
{
    // The first call always goes through, even when the state equals a default one, because the
    // body doesn't exist yet.
    if (m_built && state == m_state)
        return;
    // Has to be worked out before m_state is overwritten. The attack flag counts because it picks
    // the chart's colour, while a new zone or account name touches only the head and so keeps the
    // present chart and its hover.
    const bool bodyChanged = !m_built || state.failure != m_state.failure || state.allows != m_state.allows
                             || state.stats != m_state.stats || state.underAttack != m_state.underAttack;
    m_state = state;
    m_built = true;
    m_name->setText(state.zoneName);
    setAccessibleName(state.zoneName);
    m_pill->setVisible(state.underAttack);
    m_account->setVisible(state.accountName.has_value());
    m_account->setText(state.accountName.value_or(QString()));
    if (bodyChanged)
        rebuildBody();
    // The outline depends on the attack flag, and another body or account line can change the
    // height, so the card is repainted and the layout around it told to ask for its size again.
    update();
    updateGeometry();
}

void ZoneCard::rebuildBody()
{
    // deleteLater() keeps the old body alive until the event loop gets to it, so a rebuild started
    // from inside one of its own events doesn't destroy a widget still in use.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->deleteLater();
    }
    // Both pointed into the old body and would dangle once it is deleted. Each stays null if the
    // new body doesn't create it.
    m_chart = nullptr;
    m_note = nullptr;
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("dashCardBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const ZoneCardState &s = m_state;
    auto showNote = [&](const QString &text, SemRole role) {
        m_note = smallText(text, m_body, role, 13);
        m_note->setObjectName(QStringLiteral("dashCardNote"));
        m_note->wrap();
        column->addWidget(m_note);
    };
    // The order decides what wins: a failure hides statistics that are still held, and a refusal
    // counts only when it is known. An unset `allows` is not equal to false, so it falls through
    // to the waiting note or to the chart.
    if (s.failure) {
        showNote(*s.failure, &Sem::danger);
    } else if (s.allows == false) {
        showNote(m_l10n.dashPlanLacks(), &Sem::muted);
    } else if (!s.stats) {
        showNote(m_l10n.dashWaiting(), &Sem::muted);
        m_note->align(Qt::AlignCenter);
        m_note->setMinimumHeight(120);
    } else {
        const CfZoneStats &st = *s.stats;
        m_chart = new SparkChart(m_l10n, st, s.underAttack ? &Sem::warn : &Sem::accent, m_body);
        column->addWidget(m_chart);
        auto *figures = new QWidget(m_body);
        figures->setObjectName(QStringLiteral("dashFigures"));
        auto *flow = new FlowLayout(figures, 8, 10);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(figure(m_l10n.dashRequests(), cfCount(st.requests), &Sem::text, figures));
        flow->addWidget(
            figure(m_l10n.dashCacheRatio(), cacheRatio(st.cachedRequests, st.requests), &Sem::text, figures));
        flow->addWidget(figure(m_l10n.dashTraffic(), cfBytes(st.bytes), &Sem::text, figures));
        // One threat is enough for the warning colour and one 5xx response for the danger colour;
        // 4xx responses keep the plain text colour at any count.
        flow->addWidget(
            figure(m_l10n.dashThreats(), cfCount(st.threats), st.threats >= 1 ? &Sem::warn : &Sem::text, figures));
        flow->addWidget(figure(m_l10n.dash4xx(), cfCount(st.errors4xx), &Sem::text, figures));
        flow->addWidget(
            figure(m_l10n.dash5xx(), cfCount(st.errors5xx), st.errors5xx >= 1 ? &Sem::danger : &Sem::text, figures));
        column->addWidget(figures);
    }
    // Taps on the texts reach the card; the spark keeps its pointer for the hover.
    for (QWidget *child : m_body->findChildren<QWidget *>()) {
        if (!qobject_cast<Spark *>(child))
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_column->addWidget(m_body);
}

QList<std::pair<QString, QString>> ZoneCard::figures() const
{
    QList<std::pair<QString, QString>> out;
    if (!m_body)
        return out;
    // Searches the current body and not the whole card, since a replaced body may still be a child
    // of the card until it is deleted. A body that shows a note has no figures and gives an empty
    // list.
    for (QWidget *box : m_body->findChildren<QWidget *>(QStringLiteral("dashFigure"))) {
        auto *label = box->findChild<StyledText *>(QStringLiteral("dashFigureLabel"));
        auto *value = box->findChild<StyledText *>(QStringLiteral("dashFigureValue"));
        if (label && value)
            out.append({label->text(), value->text()});
    }
    return out;
}

QString ZoneCard::noteText() const
{
    return m_note ? m_note->text() : QString();
}

QSize ZoneCard::sizeHint() const
{
    return {width, heightForWidth(width)};
}

// The layout answers −1 when nothing in it depends on the width; its plain size hint then gives
// the height.
int ZoneCard::heightForWidth(int w) const
{
    const int h = m_column->heightForWidth(w);
    return h >= 0 ? h : m_column->sizeHint().height();
}

void ZoneCard::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The state layer is painted after the box, whose fill would otherwise cover it.
    paintRoundedBox(p, box, 12, sem.surface, m_state.underAttack ? sem.warn : sem.line);
    paintStateLayer(p, box, 12, sem);
}

// --- GhostCard and EmptyDashboard

GhostCard::GhostCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashGhostCard"));
    setFixedSize(sizeHint());
}

void GhostCard::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(p, QRectF(rect()), 16, QColor(), sem.line);
    constexpr qreal pad = 20;
    // At 300 × 168 the inner width is 260. The large bar runs from y = 50 to 94, and the three at
    // the foot are (260 − 28) / 3 ≈ 77.3 wide, the last one ending at x = 280, level with the
    // large bar.
    const qreal inner = width() - 2 * pad;
    auto bar = [&](qreal x, qreal y, qreal w, qreal h) {
        paintRoundedBox(p, QRectF(x, y, w, h), 4, sem.fill, QColor());
    };
    bar(pad, pad, 110, 12);
    bar(pad, pad + 12 + 18, inner, 44);
    const qreal third = (inner - 2 * 14) / 3;
    for (int i = 0; i < 3; ++i)
        bar(pad + i * (third + 14), height() - pad - 10, third, 10);
}

EmptyDashboard::EmptyDashboard(const AppLocalizations &l10n, std::function<void()> onConnect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashEmpty"));
    auto *flow = new FlowLayout(this, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ConnectTile(inside), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *title = new StyledText(l10n.dashConnectTitle(), inside);
    title->setObjectName(QStringLiteral("dashConnectTitle"));
    title->size(14).weight(600).align(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = smallText(l10n.dashConnectHint(), inside, &Sem::muted, 13);
    hint->align(Qt::AlignCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    // Presses on the tile and the texts go through to the dashed box, which runs the callback.
    // findChildren() leaves out `inside` itself, so it gets the attribute separately below.
    for (QWidget *child : inside->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *box = new DashedBox(inside, std::move(onConnect), 168);
    box->setObjectName(QStringLiteral("dashConnect"));
    box->setFixedWidth(300);
    box->setAccessibleName(l10n.dashConnectTitle());
    m_connect = box;
    flow->addWidget(box);
    // Both ghosts exist from the start; a change of width only shows or hides them.
    for (int i = 0; i < 2; ++i) {
        auto *ghost = new GhostCard(this);
        m_ghosts << ghost;
        flow->addWidget(ghost);
    }
    // Starts with one ghost until the real width is set. This has to come after the loop that
    // fills m_ghosts.
    setAvailableWidth(0);
}

void EmptyDashboard::setAvailableWidth(int width)
{
    const int shown = ghostCountFor(width);
    for (int i = 0; i < m_ghosts.size(); ++i)
        m_ghosts[i]->setVisible(i < shown);
}

int EmptyDashboard::ghostCount() const
{
    // isHidden() tells whether a ghost was hidden explicitly, so the count is right even before
    // the page itself is on screen, when isVisible() would be false for each of them.
    return int(std::count_if(m_ghosts.begin(), m_ghosts.end(), [](GhostCard *g) { return !g->isHidden(); }));
}

// --- DayPickerDialog

DayPickerDialog::DayPickerDialog(const AppLocalizations &l10n, QDate first, QDate last, QDate initial, QWidget *parent)
    : TermDialog(l10n.dashPickDayTitle(),
                 Options{.actions = {new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}),
                                     new TermButton(
                                         l10n.dashPickDayOk(),
                                         {.onPressed = [this] { pick(m_calendar->selectedDate()); }, .primary = true})},
                         .content = new QWidget,
                         .maxWidth = 420},
                 parent)
{
    // The button callbacks above read m_calendar, which is only set below; that works because they
    // run on a press, after construction.
    setObjectName(QStringLiteral("dashDayPicker"));
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    m_calendar = new ThemedCalendar(content());
    m_calendar->setObjectName(QStringLiteral("dashDayCalendar"));
    m_calendar->setDateRange(first, last);
    // An initial day after the range opens on its last day and one before it on the first. The
    // clamp requires that `first` is not after `last`.
    m_calendar->setSelectedDate(std::clamp(initial, first, last));
    connect(m_calendar, &QCalendarWidget::activated, this, &DayPickerDialog::pick);
    column->addWidget(m_calendar);
}

// Both the confirming button and the calendar's own activation end here. A refused day leaves the
// dialog open.
void DayPickerDialog::pick(QDate day)
{
    // The calendar keeps its selection inside its range; a day outside it is no answer.
    if (!day.isValid() || day < m_calendar->minimumDate() || day > m_calendar->maximumDate())
        return;
    DialogRoute::pop(this, day);
}

// The host is used only before the wait and the dates are copies, so nothing after the wait
// depends on what the caller still holds.
QCoro::Task<std::optional<QDate>> pickDay(QWidget *host, QDate first, QDate last, QDate initial)
{
    auto *dialog = new DayPickerDialog(AppLocalizations::of(host), first, last, initial);
    auto showing = showTermDialog(host, dialog);
    const QVariant result = co_await showing;
    // A dialog popped without a day, as by its cancel button, gives an invalid variant and thus no
    // day.
    if (!result.isValid())
        co_return std::nullopt;
    std::optional<QDate> day;
    if (result.toDate().isValid())
        day = result.toDate();
    co_return day;
}

} // namespace vt::dashboard
