#pragma once
// The cache and security views of a zone on the Cloudflare tab, and the IP rule dialog.

#include "app/cloud/cf_zone_book.h"
#include "features/shell/shell_context.h"
#include "ui/kit/coalesced_call.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_dialog.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Clock;
class ClockTimer;
class StyledText;
class TermButton;
class TermNote;
class TermSwitch;
class TermTextInput;
template<typename T>
class TermSegmented;

// What the IP rule dialog gives back.
struct CfRuleDraft {
    QString mode;
    QString notes;
    QString value;
};

// Opens the IP rule dialog; completes with the rule to add, or none.
QCoro::Task<std::optional<CfRuleDraft>> showIpRule(QWidget *context);

namespace cfzones {

// A host name that can be chosen for a purge.
class HostChip : public TapTarget
{
    Q_OBJECT
public:
    HostChip(const QString &host, bool chosen, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &host() const { return m_host; }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_host;
    bool m_chosen;
};

// Purges a zone's cache, all of it or per proxied host, within the account's purge limit; the
// wait counts down every second while one holds.
class CacheView : public QWidget
{
    Q_OBJECT
public:
    CacheView(const ShellContext &context, CfZoneTarget target, QWidget *parent = nullptr);
    ~CacheView() override;

    // The proxied host names of the zone, each once, sorted.
    QStringList hosts() const;
    const QStringList &chosen() const { return m_chosen; }
    void toggleHost(const QString &host);
    void purge(bool everything);
    const std::optional<QString> &message() const { return m_message; }
    bool messageIsSuccess() const { return m_success; }

    TermButton *purgeAllButton() const { return m_all; }
    TermButton *purgeHostsButton() const { return m_some; }
    StyledText *limitLine() const { return m_limit; }
    TermNote *messageNote() const { return m_note; }

private:
    void rebuild();

    const ShellContext &m_context;
    CfZoneTarget m_target;
    Clock &m_clock;
    QStringList m_chosen;
    std::optional<QString> m_message;
    bool m_success = false;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    std::unique_ptr<ClockTimer> m_tick;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
    TermNote *m_note = nullptr;
    TermButton *m_all = nullptr;
    TermButton *m_some = nullptr;
    StyledText *m_limit = nullptr;
};

// The zone's under-attack switch and its IP access rules.
class SecurityView : public QWidget
{
    Q_OBJECT
public:
    SecurityView(const ShellContext &context, CfZoneTarget target, QWidget *parent = nullptr);

    void toggle(bool on);
    void addRule();
    void deleteRule(const CfIpRule &rule);
    const std::optional<QString> &failure() const { return m_failure; }
    bool isBusy() const { return m_busy; }

    TermNote *errorNote() const { return m_note; }
    TermSwitch *attackSwitch() const { return m_switch; }
    StyledText *attackText() const { return m_attackText; }
    // The level failure or the plan warning under the attack text, or null.
    StyledText *attackStatus() const { return m_status; }
    TermButton *addButton() const { return m_add; }
    // The rules' note or the text in place of the table, or null while the table shows.
    QWidget *rulesMessage() const { return m_rulesMessage; }
    QWidget *rulesTable() const { return m_table; }

private:
    void rebuild();
    QString why(const CloudflareFailure &failure, bool forRules) const;

    const ShellContext &m_context;
    CfZoneTarget m_target;
    std::optional<QString> m_failure;
    bool m_busy = false;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
    TermNote *m_note = nullptr;
    TermSwitch *m_switch = nullptr;
    StyledText *m_attackText = nullptr;
    StyledText *m_status = nullptr;
    TermButton *m_add = nullptr;
    QWidget *m_rulesMessage = nullptr;
    QWidget *m_table = nullptr;
};

// "IP 규칙 만들기": the mode, the address or range and a memo.
class RuleDialog : public TermDialog
{
    Q_OBJECT
public:
    explicit RuleDialog(const AppLocalizations &l10n, QWidget *parent = nullptr);

    void setMode(const QString &mode);
    const QString &mode() const { return m_mode; }
    std::optional<CfRuleDraft> draft() const;
    TermTextInput *ipField() const { return m_ip; }
    TermTextInput *memoField() const { return m_memo; }
    StyledText *ipLine() const { return m_line; }
    QWidget *allowNote() const { return m_allowNote; }
    TermButton *saveButton() const { return m_save; }

private:
    void refresh();

    const AppLocalizations &m_l10n;
    QString m_mode = QStringLiteral("block");
    TermSegmented<QString> *m_modes = nullptr;
    QWidget *m_allowNote = nullptr;
    TermTextInput *m_ip = nullptr;
    StyledText *m_line = nullptr;
    TermTextInput *m_memo = nullptr;
    TermButton *m_save = nullptr;
};

} // namespace cfzones
} // namespace vt
