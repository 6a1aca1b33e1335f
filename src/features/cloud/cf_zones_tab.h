#pragma once

#include "app/cloud/cf_zone_book.h"
#include "features/cloud/cf_zone_labels.h"
#include "features/shell/shell_context.h"
#include "ui/kit/coalesced_call.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class EmptyState;
class StyledText;
class TermButton;
class TermLabel;
class TermNote;
class TermSubTab;
class TermSwitch;
class TermTextInput;
template<typename T>
class TermFieldPicker;

// Opens the record dialog (none: a new record) and completes with the draft to save, or none.
QCoro::Task<std::optional<CfDnsRecord>> showDnsRecord(QWidget *context, std::optional<CfDnsRecord> record,
                                                      QString zone);

enum class CfZoneTab { dns, cache, security };

// The Cloudflare tab of the cloud page: the zones of the linked accounts on the left, and the
// chosen zone's DNS, cache or security view on the right. Each view is built afresh per zone and
// sub-tab. UI thread.
class CfZonesTab : public QWidget
{
    Q_OBJECT
public:
    CfZonesTab(const ShellContext &context, std::function<void()> connectAccount, std::optional<QString> zoneId,
               QWidget *parent = nullptr);

    const std::optional<QString> &zoneId() const { return m_zoneId; }
    void chooseZone(const QString &zoneId);
    CfZoneTab current() const { return m_tab; }
    void selectTab(CfZoneTab tab);

    // Parts for tests.
    EmptyState *emptyState() const { return m_empty; }
    QWidget *zoneList() const { return m_list; }
    // The current view ("dns-", "cache-" or "sec-" and the zone id as its object name), or null.
    QWidget *view() const { return m_view; }
    StyledText *pickMessage() const { return m_pick; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();

    const ShellContext &m_context;
    std::function<void()> m_connect;
    std::optional<QString> m_zoneId;
    CfZoneTab m_tab = CfZoneTab::dns;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    QString m_viewKey;

    EmptyState *m_empty = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_listScroll = nullptr;
    QPointer<QWidget> m_list;
    QVBoxLayout *m_right = nullptr;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_view;
    QPointer<StyledText> m_pick;
};

namespace cfzones {

// One zone of the left column.
class ZoneRow : public TapTarget
{
    Q_OBJECT
public:
    ZoneRow(const AppLocalizations &l10n, const CfZone &zone, bool chosen, bool underAttack,
            std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &zoneId() const { return m_zoneId; }
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_zoneId;
    bool m_chosen;
};

// One DNS record in the list; locked (the tunnel's) and foreign-type rows offer less.
class DnsRow : public QWidget
{
    Q_OBJECT
public:
    DnsRow(const AppLocalizations &l10n, const CfDnsRecord &record, const QString &zone, bool wide,
           std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent = nullptr);
    const CfDnsRecord &record() const { return m_record; }
    bool isLocked() const { return m_locked; }
    bool isEditable() const { return m_editable; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    CfDnsRecord m_record;
    bool m_locked;
    bool m_editable;
    bool m_hovered = false;
    std::function<void()> m_onEdit;
};

// The DNS records of one zone: search, reload, create, edit and delete.
class DnsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int wideFrom = 760;

    DnsView(const ShellContext &context, CfZoneTarget target, QWidget *parent = nullptr);

    void setSearch(const QString &text);
    TermTextInput *searchField() const { return m_search; }
    TermButton *refreshButton() const { return m_refresh; }
    TermButton *addButton() const { return m_add; }
    TermNote *errorNote() const { return m_note; }
    const std::optional<QString> &failure() const { return m_failure; }
    QList<DnsRow *> rows() const;
    DnsRow *row(const QString &recordId) const;
    // The text in place of the list, or null.
    StyledText *message() const { return m_message; }
    bool isWide() const { return m_wide; }

    void edit(std::optional<CfDnsRecord> record);
    void remove(const CfDnsRecord &record);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void settle(const std::optional<CloudflareFailure> &failure);

    const ShellContext &m_context;
    CfZoneTarget m_target;
    std::optional<QString> m_failure;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    bool m_wide = true;
    TermTextInput *m_search = nullptr;
    TermButton *m_refresh = nullptr;
    TermButton *m_add = nullptr;
    TermNote *m_note = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_list;
    StyledText *m_message = nullptr;
};

// The record dialog: the draft is re-read on every change of a field.
class DnsDialog : public TermDialog
{
    Q_OBJECT
public:
    DnsDialog(const AppLocalizations &l10n, std::optional<CfDnsRecord> record, QString zone, QWidget *parent = nullptr);

    // The content error of the current fields, or none.
    std::optional<QString> contentError() const;
    // The record to save, or none while a field is not valid.
    std::optional<CfDnsRecord> draft() const;

    void setType(const QString &type);
    void setProxied(bool on);
    void setTtl(std::int64_t ttl);
    TermTextInput *nameField() const { return m_name; }
    TermTextInput *contentField() const { return m_content; }
    TermTextInput *priorityField() const { return m_priority; }
    TermTextInput *memoField() const { return m_memo; }
    TermSwitch *proxySwitch() const { return m_proxy; }
    TermFieldPicker<std::int64_t> *ttlPicker() const { return m_ttlPicker; }
    QWidget *priorityRow() const { return m_priorityRow; }
    QWidget *proxyRow() const { return m_proxyRow; }
    QWidget *ttlRow() const { return m_ttlRow; }
    StyledText *contentErrorText() const { return m_error; }
    TermButton *saveButton() const { return m_save; }

private:
    void refresh();
    QString contentLabel() const;

    const AppLocalizations &m_l10n;
    bool m_new;
    QString m_zone;
    QString m_type;
    bool m_proxied;
    std::int64_t m_ttl;
    TermFieldPicker<QString> *m_typePicker = nullptr;
    TermTextInput *m_name = nullptr;
    TermLabel *m_contentLabel = nullptr;
    TermTextInput *m_content = nullptr;
    StyledText *m_error = nullptr;
    TermTextInput *m_priority = nullptr;
    TermSwitch *m_proxy = nullptr;
    TermFieldPicker<std::int64_t> *m_ttlPicker = nullptr;
    TermTextInput *m_memo = nullptr;
    QWidget *m_priorityRow = nullptr;
    QWidget *m_proxyRow = nullptr;
    QWidget *m_ttlRow = nullptr;
    TermButton *m_save = nullptr;
};

} // namespace cfzones
} // namespace vt
