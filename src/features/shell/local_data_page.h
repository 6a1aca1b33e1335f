#pragma once

#include "app/core/services.h"
#include "features/shell/shell_context.h"

#include <QWidget>

#include <memory>

namespace vt {

class AppLocalizations;
class AppSettings;
class LocalDataRecovery;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;

// What the person sees while this machine's database file cannot be read: that the local data is
// unreadable, where the damaged file will be kept, what comes back from the account service and
// what only the kept file holds, and the one way on, starting fresh. A move that failed is shown
// on the page, which stays. Updates in place as the recovery changes. UI thread.
class LocalDataPage : public QWidget
{
    Q_OBJECT
public:
    LocalDataPage(LocalDataRecovery &recovery, const AppLocalizations &l10n, QWidget *parent = nullptr);

    TermTextInput *keptField() const { return m_kept; }
    TermNote *failureNote() const { return m_failed; }
    TermButton *startFreshButton() const { return m_startFresh; }

private:
    void refresh();

    LocalDataRecovery &m_recovery;
    const AppLocalizations &m_l10n;
    TermTextInput *m_kept;
    TermNote *m_failed;
    TermButton *m_startFresh;
};

// The root view in place of the app while the page shows: the catalogue, the look of the saved
// theme mode and the sign-in frame around the page. Start-up replaces it with the app's own.
class LocalDataView : public QWidget
{
    Q_OBJECT
public:
    LocalDataView(LocalDataRecovery &recovery, const AppSettings &settings, QWidget *parent = nullptr);
    ~LocalDataView() override;

    LocalDataPage *page() const { return m_page; }

private:
    std::unique_ptr<AppLocalizations> m_l10n;
    Services m_none; // the frame's top bar finds nothing to show
    ShellContext m_context;
    LocalDataPage *m_page;
};

// The page the composition root shows over a damaged database (the runner hands this in).
QWidget *makeLocalDataView(LocalDataRecovery &recovery, const AppSettings &settings);

} // namespace vt
