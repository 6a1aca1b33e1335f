#pragma once

#include "domain/async/lifetime.h"
#include "domain/async/serial_chain.h"
#include "domain/models/account.h"
#include "domain/models/json.h"

#include <QMetaObject>
#include <QObject>
#include <qcoro/qcorotask.h>

namespace vt {

class AppSettings;
class AuthSession;
class ItemSync;
class OutputRecorder;
class VaultSession;
class WorkLogBook;

// Runs item sync, the work-log upload and the output recording exactly while the person is signed
// in and the vault is open: follows the vault session for the life of the process, starts the three
// when the vault opens, stops them when it closes (forgetting the account's local rows only after a
// sign-out on purpose), routes the event hooks of item sync and links the synchronised `settings`
// item to the app settings. Reactions to the vault session run one after another. UI thread.
class SyncFollower : public QObject
{
    Q_OBJECT
public:
    SyncFollower(AuthSession &auth, WorkLogBook &logs, OutputRecorder &recorder, AppSettings &settings, ItemSync &items,
                 VaultSession &vault, QObject *parent = nullptr);

    // Resumes once every reaction queued so far has run.
    QCoro::Task<> idle() { return m_chain.idle(); }

private:
    void react();
    QCoro::Task<> step();
    QCoro::Task<> linkSettings(Account account);
    void unlinkSettings();
    void applyRemote(const Json &document);
    QCoro::Task<> uploadSettings(QString id);

    AuthSession &m_auth;
    WorkLogBook &m_logs;
    OutputRecorder &m_recorder;
    AppSettings &m_settings;
    ItemSync &m_items;
    VaultSession &m_vault;
    SerialChain m_chain;
    Lifetime m_life;                             // a reaction that resumes after the follower is gone does nothing more
    QMetaObject::Connection m_settingsLink;      // the settings item's changes from elsewhere
    QMetaObject::Connection m_localSettingsLink; // this machine's settings changes going up
    // This machine's settings saves not yet in the outbox: an item state announced meanwhile is
    // older than the settings (the echo of an earlier upload) and is not applied back.
    int m_settingsSaves = 0;
};

// Sets the follower up for the life of the vault session (which owns it) and reacts once at once.
SyncFollower *followSync(AuthSession &auth, WorkLogBook &logs, OutputRecorder &recorder, AppSettings &settings,
                         ItemSync &items, VaultSession &vault);

} // namespace vt
