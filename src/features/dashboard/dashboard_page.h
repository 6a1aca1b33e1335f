#pragma once

#include "domain/models/cloudflare.h"
#include "features/shell/shell_context.h"
#include "ui/kit/coalesced_call.h"
#include "ui/kit/term_segmented.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vt {

class CfDashboard;
class CfZoneBook;
class Clock;
class ClockTimer;
class CloudflareConnection;
class FlowLayout;
class StyledText;
class TermButton;

namespace dashboard {
class EmptyDashboard;
class ZoneCard;
} // namespace dashboard

// The dashboard: a card per active Cloudflare zone with its requests, cache ratio, traffic,
// threats and error responses over a period or a chosen day, or an invitation to link Cloudflare.
// Reads `CfDashboard`, the zone book and `CloudflareConnection` from the provision and updates in
// place on their changes; refreshes after its first frame, while the dashboard has never finished
// a refresh, every 300 s while shown, and on its controls. Built by the shell for "/dashboard";
// UI thread.
class DashboardPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshEvery{300};

    explicit DashboardPage(const ShellContext &context, QWidget *parent = nullptr);
    ~DashboardPage() override;

    // Parts for tests.
    dashboard::EmptyDashboard *emptyDashboard() const { return m_empty; }
    QWidget *controls() const { return m_controls; }
    TermSegmentedBase *accountSwitch() const { return m_accounts; }
    TermSegmentedBase *periodSwitch() const { return m_periods; }
    // The day button now shown (the primary one while a day is chosen).
    TermButton *dayButton() const;
    TermButton *refreshButton() const { return m_refresh; }
    StyledText *refreshedText() const { return m_refreshed; }
    // The line in place of the cards, or empty while cards show.
    QString bodyMessage() const;
    QList<dashboard::ZoneCard *> cards() const;
    // Opens the day picker (what the day button does).
    void chooseDay();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void rebuildAccounts(const std::vector<CloudflareLink> &links);
    void rebuildCards(bool manyAccounts);
    void refresh();
    void tick();
    bool linked() const;

    const ShellContext &m_context;
    CfDashboard &m_dashboard;
    CfZoneBook &m_zones;
    CloudflareConnection &m_connection;
    Clock &m_clock;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    std::unique_ptr<ClockTimer> m_timer;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_controls = nullptr;
    FlowLayout *m_controlFlow = nullptr;
    TermSegmented<std::optional<QString>> *m_accounts = nullptr;
    QList<std::pair<std::optional<QString>, QString>> m_accountOptions;
    TermSegmented<std::optional<CfPeriod>> *m_periods = nullptr;
    TermButton *m_day = nullptr;
    TermButton *m_dayChosen = nullptr;
    StyledText *m_refreshed = nullptr;
    TermButton *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    dashboard::EmptyDashboard *m_empty = nullptr;
    QWidget *m_cardBox = nullptr;
    FlowLayout *m_cardFlow = nullptr;
    QList<QPointer<dashboard::ZoneCard>> m_cards;
    StyledText *m_message = nullptr;
};

} // namespace vt
