#pragma once

#include "app/hosts/ssh_config_import.h"
#include "ui/kit/term_dialog.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

class AppLocalizations;
class Services;
class StyledText;
class TermButton;
class TermCheckLine;
template<typename T>
class TermSegmented;

// The hosts of a plan, one row each: its check, its name and what importing it does.
class SshImportModel : public QAbstractListModel
{
    Q_OBJECT
public:
    SshImportModel(const AppLocalizations &l10n, QObject *parent = nullptr);

    void setPlan(SshImportPlan plan);
    const SshImportPlan &plan() const { return m_plan; }
    bool isChecked(int row) const { return m_checked.contains(row); }
    // Ready rows only; others stay clear.
    void setChecked(int row, bool on);
    void setAllChecked(bool on);
    int checkedCount() const { return int(m_checked.size()); }
    QList<SshImportCandidate> checkedCandidates() const;
    // "user@address:port · how it logs in", or why it cannot be imported.
    QString detail(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void checksChanged();

private:
    const AppLocalizations &m_l10n;
    SshImportPlan m_plan;
    QSet<int> m_checked;
};

class SshImportRows : public QListView
{
    Q_OBJECT
public:
    SshImportRows(SshImportModel *model, QWidget *parent = nullptr);
    static constexpr int rowHeight = 48;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// Reads ~/.ssh/config when shown and offers its hosts: those the book lacks checked, the others
// shown with the reason they are not; a grade for all, then "n개 가져오기" stores the checked ones
// (their new keys first). Closes with the number stored. UI thread.
class SshImportDialog : public TermDialog
{
    Q_OBJECT
public:
    SshImportDialog(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);
    ~SshImportDialog() override;

    // Shows `plan` (the reading's result; tests give their own).
    void showPlan(SshImportPlan plan);
    void importChecked();

    SshImportModel *model() const { return m_model; }
    SshImportRows *rows() const { return m_rows; }
    StyledText *message() const { return m_message; }
    TermCheckLine *allLine() const { return m_all; }
    TermSegmented<ServerGrade> *gradeControl() const { return m_grade; }
    TermButton *importButton() const { return m_import; }
    StyledText *errorText() const { return m_error; }

private:
    void read();
    // The last reading planned against the book as it is now.
    void planFound();
    void refresh();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    SshImportModel *m_model = nullptr;
    SshImportRows *m_rows = nullptr;
    StyledText *m_message = nullptr;
    QWidget *m_listPart = nullptr;
    TermCheckLine *m_all = nullptr;
    TermSegmented<ServerGrade> *m_grade = nullptr;
    TermButton *m_import = nullptr;
    StyledText *m_error = nullptr;
    std::optional<SshConfigFound> m_found;
    ServerGrade m_gradeValue = ServerGrade::production;
    bool m_busy = false;
    int m_stored = 0;
};

// Shows the dialog over `context`; the number of hosts stored, none when closed without importing.
QCoro::Task<std::optional<int>> showSshImport(QWidget *context, const Services &services);

} // namespace vt
