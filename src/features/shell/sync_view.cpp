/*
 * Condenses the state of account, sync, logs, recorder, local store, previews and tunnel into one
 * status text with a colour and a few counts. `SyncSources::of` reads the services into plain
 * values, and `SyncView::from` decides from those and the texts alone, so its rules need no
 * running service. `watch` subscribes to the same services that `of` reads; a source added to one
 * belongs in the other too, or the view goes stale.
 */
#include "features/shell/sync_view.h"

#include "app/auth/auth_session.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/sync/item_sync.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "data/local/local_database.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace vt {

SyncSources SyncSources::of(const Services &services)
{
    SyncSources s;
    if (const AuthSession *auth = services.find<AuthSession>();
        auth && auth->status() == AuthStatus::signedIn && auth->account()) {
        const QString name = auth->account()->shownName();
        // An empty name leaves `name` unset, and `from` treats an unset name as signed out.
        if (!name.isEmpty())
            s.name = name;
    }
    if (const ItemSync *items = services.find<ItemSync>()) {
        s.status = items->status();
        s.conflicts = int(items->conflicts().size());
        s.itemsPending = items->pendingCount();
        s.syncedAt = items->syncedAt();
        s.busy = items->busy();
        s.pushFailed = items->pushFailed();
    }
    if (const WorkLogBook *logs = services.find<WorkLogBook>())
        s.logsPending = logs->pendingCount();
    if (const OutputRecorder *recorder = services.find<OutputRecorder>()) {
        s.outputsPending = recorder->pendingCount();
        s.storeRefused = recorder->storeRefused();
    }
    // Every other store's refusals: hosts pulled or saved, logs, tabs, previews.
    if (const LocalDatabase *database = services.find<LocalDatabase>(); database && !s.storeRefused)
        s.storeRefused = database->refusal();
    if (const PreviewBook *previews = services.find<PreviewBook>())
        s.previewsOn = previews->onCount();
    if (const ThisMachineTunnel *tunnel = services.find<ThisMachineTunnel>())
        s.tunnel = tunnel->state();
    return s;
}

SyncView SyncView::from(const SyncSources &s, const AppLocalizations &l10n)
{
    SyncView view;
    view.account = s.name;
    // Signed in, with item sync present and not stopped. The later `*s.status` reads rely on this
    // having checked that a status exists.
    const bool live = s.name && s.status && *s.status != SyncStatus::stopped;
    if (live) {
        view.conflicts = s.conflicts;
        view.offline = *s.status == SyncStatus::offline;
        const int uploads = s.logsPending + s.outputsPending;
        // Conflicts have a count of their own and are taken off here. With 5 items, 2 logs and 1
        // conflict `all` is 6, and it shows because uploads wait; 5 items alone, online and with
        // no failed push, give 0.
        const int all = s.itemsPending + uploads - view.conflicts;
        // Changes that did not get up are always worth showing: the other machines lack them.
        view.pending = all >= 1 && (view.offline || s.pushFailed || uploads >= 1) ? all : 0;
    }

    // Hour and minute of the local time, two digits each.
    const std::optional<QString> at =
        s.syncedAt ? std::optional<QString>(s.syncedAt->toLocalText(QStringLiteral("HH:mm"))) : std::nullopt;
    // The first match wins, so the order ranks the states: a refused store hides offline, offline
    // hides connecting, and a failed push hides busy and synced. Without a live sync a refused
    // store isn't shown either.
    if (!live) {
        view.text = s.name ? *s.name : l10n.syncSignedOut();
        view.color = s.name ? &Sem::ok : &Sem::faint;
    } else if (s.storeRefused) {
        // Output waits in memory meanwhile and is lost past its bound: above every other state.
        switch (*s.storeRefused) {
        case StoreRefusal::space:
            view.text = l10n.syncStoreFull();
            break;
        case StoreRefusal::access:
            view.text = l10n.syncStoreNoAccess();
            break;
        case StoreRefusal::damaged:
            view.text = l10n.syncStoreDamaged();
            break;
        case StoreRefusal::other:
            view.text = l10n.syncStoreFailing();
            break;
        }
        view.color = &Sem::danger;
    } else if (view.offline) {
        view.text = at ? l10n.syncOfflineSince(*at) : l10n.syncOffline();
        view.color = &Sem::warn;
    } else if (*s.status == SyncStatus::connecting) {
        view.text = l10n.syncConnecting();
        view.color = &Sem::faint;
    } else if (s.pushFailed) {
        // The stream may be up while the service refuses uploads: never "synced" then, also not
        // while the retry runs.
        view.text = l10n.syncUploadFailing();
        view.color = &Sem::warn;
    } else {
        // A running sync is named before the last sync time; with neither, the plain connected
        // text remains.
        view.text = s.busy ? l10n.syncBusy() : at ? l10n.statusSynced(*at) : l10n.syncConnected();
        view.color = &Sem::ok;
    }
    // Set outside the `live` test, so previews and tunnel trouble are reported while signed out
    // too. Reconnecting counts as trouble, not just failure.
    view.previewsOn = s.previewsOn;
    view.tunnelTrouble = s.tunnel && (*s.tunnel == TunnelState::failed || *s.tunnel == TunnelState::reconnecting);
    return view;
}

// A service absent at the time of the call is skipped and not looked for again here.
void SyncView::watch(const Services &services, QObject *receiver, const std::function<void()> &onChange)
{
    maybeWatch<AuthSession>(services, receiver, onChange);
    maybeWatch<ItemSync>(services, receiver, onChange);
    maybeWatch<WorkLogBook>(services, receiver, onChange);
    maybeWatch<OutputRecorder>(services, receiver, onChange);
    maybeWatch<PreviewBook>(services, receiver, onChange);
    maybeWatch<ThisMachineTunnel>(services, receiver, onChange);
    // Lent rather than provided: found like a value, watched here directly.
    if (LocalDatabase *database = services.find<LocalDatabase>())
        QObject::connect(database, &LocalDatabase::changed, receiver, onChange);
}

// With 1 conflict and 6 pending this gives three parts in that order; with both at 0 it is the
// text alone.
QString SyncView::tooltip(const AppLocalizations &l10n) const
{
    QStringList parts{text};
    if (conflicts >= 1)
        parts << l10n.syncConflicts(conflicts);
    if (pending >= 1)
        parts << l10n.syncPending(pending);
    return parts.join(QStringLiteral(" · "));
}

} // namespace vt
