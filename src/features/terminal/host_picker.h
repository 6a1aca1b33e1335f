#pragma once

#include "domain/models/host.h"
#include "features/shell/shell_context.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class DialogRoute;
class HostBook;
class Services;
class StyledText;
class TerminalWorkspace;

// One row of the host picker: this machine (no host) or a saved host.
struct HostPick {
    std::optional<Host> host;
    bool isLocal() const { return !host; }
};

// A titled (or untitled) run of picks.
struct HostPickSection {
    QString title; // empty: untitled
    QList<HostPick> picks;
};

// The picker's sections for `search`: with an empty query this machine, the recent hosts still in
// `hosts` ("최근", left out when empty) and one section per group path in plain text order; with a
// query one untitled section of this machine (no tag, every word in its name) and every matching
// host. `hosts` in the book's order; `groupPath` gives a host's group path ("" for none).
QList<HostPickSection> hostPickerSections(const QString &search, const QList<Host> &hosts,
                                          const QStringList &recentHosts,
                                          const std::function<QString(const std::optional<QString> &)> &groupPath,
                                          const AppLocalizations &l10n);

// "address" on port 22, else "address:port".
QString pickDetail(const Host &host);

// One pick as a row: grade bar, name, detail, up to three tags and the grade's label in a right
// column; the selected row on the accent at 14 %. A click opens the pick. UI thread.
class PickRow : public QWidget
{
    Q_OBJECT
public:
    PickRow(const HostPick &pick, ServerGrade grade, const AppLocalizations &l10n, std::function<void()> open,
            QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    const HostPick &pick() const { return m_pick; }
    QString name() const;
    QString detail() const;
    QStringList tags() const;
    QString gradeText() const;

    static constexpr int gradeColumn = 56;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    HostPick m_pick;
    std::function<void()> m_open;
    bool m_selected = false;
    StyledText *m_name;
    StyledText *m_detail;
    StyledText *m_grade;
};

// The keyboard-first dialog that opens a new terminal tab: a search field, the sections of this
// machine and the saved hosts (rows made a batch at a time, so a big book costs a key no more than
// a small one), and the key help. Follows the workspace and the host book (absent:
// this machine only) while open; Up and Down move the selection round, Return opens it, Escape
// closes. Opening closes the dialog first, then opens the tab. Shown by `showHostPicker`; lives in
// its dialog route. UI thread.
class HostPicker : public QWidget
{
    Q_OBJECT
public:
    HostPicker(TerminalWorkspace &workspace, HostBook *hosts, const AppLocalizations &l10n, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // The rows made so far, in order across sections: the first ones, more as the list scrolls or
    // the selection moves on.
    const QList<PickRow *> &rows() const { return m_rows; }
    // Every pick the search matches, made into a row or not.
    int pickCount() const { return m_pickCount; }
    // The section titles shown, in order (untitled sections leave none).
    QStringList sectionTitles() const;
    // The selected row's index, held within the rows (0 without rows).
    int selectedIndex() const;
    bool showsNoMatch() const;
    QString keyHelp() const;

    // Run after a pick was opened (the shell moves to the terminal page).
    std::function<void()> onOpened;

    void moveSelection(int delta);
    // Opens the selected pick; nothing without rows.
    void openSelected();

    static constexpr int panelWidth = 560;
    static constexpr int listMaxHeight = 380;
    static constexpr int radius = 16;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void buildMore();
    void showSelection();
    void open(const HostPick &pick);

    QPointer<TerminalWorkspace> m_workspace;
    QPointer<HostBook> m_hosts;
    const AppLocalizations &m_l10n;
    QLineEdit *m_search;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    StyledText *m_noMatch;
    QWidget *m_noMatchBox;
    StyledText *m_keys;
    QList<PickRow *> m_rows;
    QList<StyledText *> m_titles;
    QList<QWidget *> m_titleBoxes;
    // The section titles (no pick) and picks of the search, in order; those from `m_nextPending`
    // on have no widget yet.
    QList<std::pair<QString, std::optional<HostPick>>> m_pending;
    qsizetype m_nextPending = 0;
    int m_pickCount = 0;
    int m_selected = 0;
};

// Opens the picker over `host`'s window (a 25 % barrier, the panel above the middle) and returns
// its route; `onOpened` runs after a pick was opened.
DialogRoute *pushHostPicker(QWidget *host, TerminalWorkspace &workspace, HostBook *hosts,
                            std::function<void()> onOpened = {});
// Completes when the picker closes.
QCoro::Task<> showHostPicker(QWidget *host, TerminalWorkspace *workspace, HostBook *hosts,
                             std::function<void()> onOpened = {});

// Lets `page` answer the shell's host-picker requests: while the page shows, a pending request is
// taken and the picker opens over it after the page's frame; a pick moves to the terminal page.
// Nothing without the provided `ShellState` or `TerminalWorkspace`.
void openHostPickerOnRequest(QWidget *page, const ShellContext &context);

} // namespace vt
