#pragma once

#include "app/core/services.h"
#include "domain/models/instant.h"
#include "domain/models/store_refusal.h"
#include "ui/kit/kestrow_parts.h"

#include <QString>

#include <functional>
#include <optional>

namespace vt {

class AppLocalizations;
enum class SyncStatus;
enum class TunnelState;

// The provided service of type T, with `onChange` called (in `receiver`'s context) whenever it
// notifies; null when none is provided.
template<typename T>
T *maybeWatch(const Services &services, QObject *receiver, std::function<void()> onChange)
{
    T *service = services.find<T>();
    if (service)
        services.watch<T>(receiver, std::move(onChange));
    return service;
}

// What the sync status is computed from, as read from the services (absent ones: 0 or none).
struct SyncSources {
    std::optional<QString> name;      // the signed-in person's shown name
    std::optional<SyncStatus> status; // none without item sync
    int conflicts = 0;
    int itemsPending = 0;
    std::optional<Instant> syncedAt;
    bool busy = false;
    int logsPending = 0;
    int outputsPending = 0;
    int previewsOn = 0;
    std::optional<TunnelState> tunnel;
    bool pushFailed = false; // the last push of item changes failed
    std::optional<StoreRefusal> storeRefused; // local writes are refused (recorded output's first)

    static SyncSources of(const Services &services);
};

// How the person's account and synchronisation fare, as one text in one colour, with the counts
// the rail and the top bar badge. A plain value computed anew from the services on every read;
// absent sources count as 0 or none.
struct SyncView {
    QString text;
    SemRole color = &Sem::faint;
    std::optional<QString> account;
    int conflicts = 0;
    int pending = 0;
    bool offline = false;
    int previewsOn = 0;
    bool tunnelTrouble = false;

    static SyncView from(const SyncSources &sources, const AppLocalizations &l10n);
    // The value now.
    static SyncView read(const Services &services, const AppLocalizations &l10n)
    {
        return from(SyncSources::of(services), l10n);
    }
    // Calls `onChange` (in `receiver`'s context) whenever one of the sources notifies; call once per
    // receiver, then `read` on every refresh.
    static void watch(const Services &services, QObject *receiver, const std::function<void()> &onChange);

    // The text, then "충돌 N" and "올릴 것 N" where they are at least 1, joined by " · ".
    QString tooltip(const AppLocalizations &l10n) const;
};

} // namespace vt
