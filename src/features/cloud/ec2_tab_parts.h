#pragma once
// The private parts of the EC2 tab, open to its tests: the sidebar, the list's head row, an
// account heading, an instance row and its small chips.

#include "app/cloud/ec2_book.h"
#include "domain/ports/ssh_opening_store.h"
#include "features/shell/shell_icons.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/tap_target.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vt {

class StyledText;
class TermButton;
class TermCheck;

// How much of a row the tab's width leaves room for.
enum class Ec2Width { narrow, medium, wide };

// The time from `now` to `closeAt` as "H:MM"; "0:00" once it has passed.
QString ec2TimeLeft(Instant closeAt, Instant now);

namespace ec2tab {

// A small rounded label: success or warning look.
class Chip : public QWidget
{
    Q_OBJECT
public:
    enum class Look { success, warning };
    Chip(const QString &text, Look look, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    Look look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    Look m_look;
};

// A square icon button whose icon is drawn in a `Sem` colour; the tooltip names the action.
class IconButton : public TapTarget
{
    Q_OBJECT
public:
    IconButton(ShellIcon icon, SemRole role, const QString &tooltip, std::function<void()> onTap,
               QWidget *parent = nullptr);
    ShellIcon icon() const { return m_icon; }
    SemRole iconRole() const { return m_role; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ShellIcon m_icon;
    SemRole m_role;
};

// One filter of the sidebar: a label and a count; headings are bold, regions indented.
class SidebarItem : public TapTarget
{
    Q_OBJECT
public:
    SidebarItem(const QString &label, int count, bool heading, bool indented, bool active, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    int count() const { return m_count; }
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    int m_count;
    bool m_heading;
    bool m_indented;
    bool m_active;
};

// The account and region filters with their row counts (the search does not count).
class Sidebar : public QWidget
{
    Q_OBJECT
public:
    explicit Sidebar(QWidget *parent = nullptr);
    void rebuild(const AppLocalizations &l10n, const Ec2Book &book, const std::optional<QString> &account,
                 const std::optional<QString> &region,
                 const std::function<void(std::optional<QString>, std::optional<QString>)> &pick);
    QList<SidebarItem *> items() const;
    SidebarItem *item(const QString &label) const;

private:
    QWidget *m_column;
    QList<SidebarItem *> m_items;
};

// The head row of the list: the select-all box (when the list holds a connectable row) and the
// column titles.
class Header : public QWidget
{
    Q_OBJECT
public:
    Header(const AppLocalizations &l10n, Ec2Width width, std::optional<bool> allChecked,
           std::function<void(bool)> onCheck, QWidget *parent = nullptr);
    TermCheck *check() const { return m_check; }
    void setChecked(std::optional<bool> value);

private:
    TermCheck *m_check = nullptr;
};

// One instance of the list. A click on a connectable row toggles its selection, a double click
// connects; the row under the pointer is highlighted.
class Row : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggle;
        std::function<void()> connect;
        std::function<void()> myIp;
        std::function<void()> info;
    };
    Row(const Ec2Row &row, const Ec2Book &book, const std::optional<Host> &host,
        const std::optional<SshOpening> &opening, bool busy, Instant now, Ec2Width width,
        const AppLocalizations &l10n, Actions actions, QWidget *parent = nullptr);

    const QString &instanceId() const { return m_id; }
    bool connectable() const { return m_connectable; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    TermCheck *check() const { return m_check; }
    TermButton *connectButton() const { return m_connect; }
    IconButton *ipButton() const { return m_ip; }
    IconButton *infoButton() const { return m_info; }
    // The muted text in the actions place of a row that cannot connect, or null.
    StyledText *actionText() const { return m_actionText; }
    QString portText() const;
    QStringList chipTexts() const;
    QString nameText() const;
    QString detailText() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    QString m_id;
    bool m_connectable;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_doubleClicked = false;
    Actions m_actions;
    TermCheck *m_check = nullptr;
    TermButton *m_connect = nullptr;
    IconButton *m_ip = nullptr;
    IconButton *m_info = nullptr;
    StyledText *m_actionText = nullptr;
    StyledText *m_port = nullptr;
    StyledText *m_name = nullptr;
    StyledText *m_detail = nullptr;
};

// One account's heading inside the list: its shown name, its id when it has a name, and its rows.
class AccountHeader : public QWidget
{
    Q_OBJECT
public:
    AccountHeader(const AwsAccountLink &account, int rows, const AppLocalizations &l10n, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The label and colour of an instance state.
QString stateLabel(const AppLocalizations &l10n, const QString &state);
SemRole stateRole(const QString &state);

} // namespace ec2tab

} // namespace vt
