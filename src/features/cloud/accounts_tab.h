#pragma once

#include "domain/models/instant.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Clock;
class Services;
class TermButton;

// The accounts tab of the cloud page: the linked AWS and Cloudflare accounts, their guides and
// status pages, the import from the AWS profiles, and the re-check of every account when the tab
// opens and when the app comes back to the front (at most once in 10 s on the app's clock). It
// owns which view shows, the guides' steps and the typed keys and token, which go with it. Built
// by the cloud page each time the tab is selected; UI thread.
class AccountsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds recheckGap{10};

    AccountsTab(const Services &services, const AppLocalizations &l10n, bool addCloudflare, QWidget *parent = nullptr);
    ~AccountsTab() override;

    // The view now shown: the vault note, a guide, a status page or the overview.
    QWidget *current() const { return m_view; }
    TermButton *recheckAllButton() const { return m_recheckAll; }

    bool cloudflareGuideShown() const { return m_guide; }
    int cloudflareStep() const { return m_cfStep; }
    bool awsGuideShown() const { return m_awsGuide; }
    int awsStep() const { return m_awsStep; }
    const std::optional<QString> &openAws() const { return m_openAws; }
    const std::optional<QString> &openCloudflare() const { return m_openCf; }
    const std::optional<Instant> &lastRecheck() const { return m_lastRecheck; }

    // The Cloudflare guide at `step` (kept within its steps).
    void go(int step);
    // The AWS guide at `step` (kept within its steps).
    void goAws(int step);
    // Links the typed Cloudflare token when its check is usable.
    void check();
    // Links the typed AWS key when its check is usable.
    void awsCheck();
    // Fills the AWS guide from a profile of the AWS credentials files and checks it.
    void awsImport();
    // Re-checks every account unless a guide shows or the last automatic re-check is recent.
    void autoRecheck();
    // Starts the re-check of each service that has an account and is not checking.
    void recheckAll();

private:
    QString viewKey() const;
    void redraw();
    QWidget *build();
    QWidget *overview();
    bool vaultOpen() const;
    void onAppState(Qt::ApplicationState state);
    void forgetKeys();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    Clock &m_clock;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_view;
    QString m_shownKey;
    QPointer<TermButton> m_recheckAll;

    bool m_guide;
    int m_cfStep = 0;
    bool m_awsGuide = false;
    int m_awsStep = 0;
    std::optional<QString> m_openCf;
    std::optional<QString> m_openAws;
    std::optional<QString> m_cfAccount;
    QString m_awsName;
    std::optional<Instant> m_lastRecheck;
    QString m_token;
    QString m_awsKeyId;
    QString m_awsSecret;
    Qt::ApplicationState m_appState;
};

} // namespace vt
