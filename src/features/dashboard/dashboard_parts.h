#pragma once

#include "domain/models/cloudflare.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_dialog.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class StyledText;
class ThemedCalendar;

namespace dashboard {

// The bucket under `x` on a chart `width` wide that draws `count` values: x / width × (count − 1)
// rounded and kept inside the series; none for fewer than two values.
std::optional<int> bucketAt(qreal x, qreal width, int count);
// The points of the spark line in a box of `size`: evenly spaced from the left to the right edge,
// the largest value (at least 1) 1 below the top and 0 1 above the bottom. Empty for fewer than two.
QList<QPointF> sparkPoints(const std::vector<std::int64_t> &values, QSizeF size);
// A bucket's start in local time: "M/d H시" for hours, "M/d" for days.
QString bucketTime(Instant start, bool hourly);
// "12.5%"; "0.0%" without requests.
QString cacheRatio(std::int64_t cached, std::int64_t requests);
// How many grey cards stand beside the placeholder at this content width: 1 or 2.
int ghostCountFor(int availableWidth);

// The requests line of a zone card: the line in `role` over its area at 12 %, and the hovered
// bucket's rule and dot. Repaints only when what it shows changes. Reports the bucket under the
// pointer (none on leaving). UI thread.
class Spark : public QWidget
{
    Q_OBJECT
public:
    explicit Spark(QWidget *parent = nullptr);
    void setValues(std::vector<std::int64_t> values);
    void setRole(SemRole role);
    void setHovered(std::optional<int> bucket);
    const std::vector<std::int64_t> &values() const { return m_values; }
    const std::optional<int> &hovered() const { return m_hovered; }
    QSize sizeHint() const override { return {200, chartHeight}; }
    static constexpr int chartHeight = 44;

Q_SIGNALS:
    void pointerOver(std::optional<int> bucket);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    std::vector<std::int64_t> m_values;
    SemRole m_role = &Sem::accent;
    std::optional<int> m_hovered;
};

// The chart of a zone card: a header (the hovered bucket's time and count, else what the series
// counts; the largest bucket on the right), the spark and the first and last bucket's times. A
// single day's total shows one line instead. UI thread.
class SparkChart : public QWidget
{
    Q_OBJECT
public:
    SparkChart(const AppLocalizations &l10n, const CfZoneStats &stats, SemRole role, QWidget *parent = nullptr);
    // Null when the chart shows the single day's line.
    Spark *spark() const { return m_spark; }
    StyledText *headerText() const { return m_label; }
    StyledText *maxText() const { return m_max; }
    // The single day's line, or null.
    StyledText *dayTotalText() const { return m_dayTotal; }
    QStringList edgeTimes() const;
    void hover(std::optional<int> bucket);

private:
    const AppLocalizations &m_l10n;
    CfZoneStats m_stats;
    Spark *m_spark = nullptr;
    StyledText *m_label = nullptr;
    StyledText *m_max = nullptr;
    StyledText *m_dayTotal = nullptr;
    StyledText *m_first = nullptr;
    StyledText *m_last = nullptr;
};

// What a zone card shows; a card redraws its body only when this changes.
struct ZoneCardState {
    QString zoneName;
    std::optional<QString> accountName; // shown when more than three accounts are linked
    bool underAttack = false;
    std::optional<QString> failure; // the Korean text of the last read's failure
    std::optional<bool> allows;
    std::optional<CfZoneStats> stats;
    friend bool operator==(const ZoneCardState &, const ZoneCardState &) = default;
};

// The card of one zone: 300 wide on `surface` with a `line` outline (`warn` under attack), the
// name, the account when asked, then the failure, the plan's refusal, "…" or the chart and six
// figures. A tap anywhere goes to the zone; the chart keeps its hover. UI thread.
class ZoneCard : public TapTarget
{
    Q_OBJECT
public:
    ZoneCard(const AppLocalizations &l10n, QString zoneId, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &zoneId() const { return m_zoneId; }
    void setState(const ZoneCardState &state);
    const ZoneCardState &state() const { return m_state; }
    SparkChart *chart() const { return m_chart; }
    // The figures as label → value, in order.
    QList<std::pair<QString, QString>> figures() const;
    // The line in place of figures (failure, refusal, "…"), or empty.
    QString noteText() const;
    StyledText *accountText() const { return m_account; }
    QWidget *attackPill() const { return m_pill; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    static constexpr int width = 300;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuildBody();

    const AppLocalizations &m_l10n;
    QString m_zoneId;
    ZoneCardState m_state;
    bool m_built = false;
    QVBoxLayout *m_column;
    StyledText *m_name;
    QWidget *m_pill;
    StyledText *m_account;
    QWidget *m_body = nullptr;
    SparkChart *m_chart = nullptr;
    StyledText *m_note = nullptr;
};

// A grey stand-in for a zone card still to come: 300 × 168 with placeholder bars.
class GhostCard : public QWidget
{
    Q_OBJECT
public:
    explicit GhostCard(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {300, 168}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

// The page without a linked account: the dashed invitation to link Cloudflare and one or two ghost
// cards beside it, as many as the width holds. UI thread.
class EmptyDashboard : public QWidget
{
    Q_OBJECT
public:
    EmptyDashboard(const AppLocalizations &l10n, std::function<void()> onConnect, QWidget *parent = nullptr);
    void setAvailableWidth(int width);
    int ghostCount() const;
    QWidget *connectBox() const { return m_connect; }

private:
    QWidget *m_connect;
    QList<GhostCard *> m_ghosts;
};

// The day picker: a month calendar from `first` to `last`, opened on `initial`. "확인" or a
// double click gives the day; "취소", Escape or the barrier give none. UI thread.
class DayPickerDialog : public TermDialog
{
    Q_OBJECT
public:
    DayPickerDialog(const AppLocalizations &l10n, QDate first, QDate last, QDate initial, QWidget *parent = nullptr);
    ThemedCalendar *calendar() const { return m_calendar; }
    void pick(QDate day);

private:
    ThemedCalendar *m_calendar;
};

// Opens the day picker over `host`'s window; the picked day or none.
QCoro::Task<std::optional<QDate>> pickDay(QWidget *host, QDate first, QDate last, QDate initial);

} // namespace dashboard
} // namespace vt
