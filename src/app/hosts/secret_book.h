#pragma once

#include "domain/models/secret_set.h"
#include "domain/rules/secret_values.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class ItemSync;

// The person's secret sets, kept as synchronised items of kind secretSet: reads them from the item
// sync, keeps them sorted by lower-cased name, changes and generates values, and keeps the list of
// known values that `mask` replaces. Rebuilds whole on every change of the item sync and tells its
// listeners once. Writes go through `ItemSync::save` and fail as it fails ("보관함이 열리지 않았다"
// while it is stopped); one that finds nothing to do completes without saving. Each write starts
// from the set as listed at the call, so callers wait for one write before the next. Built once by
// the composition root; lives for the process; UI thread, except `mask`, which any thread may call.
class SecretBook : public QObject
{
    Q_OBJECT
public:
    SecretBook(ItemSync &sync, RandomFill random, QObject *parent = nullptr);
    ~SecretBook() override;

    const std::vector<SecretSet> &sets() const { return m_sets; }
    // The known values to mask, longest first.
    QStringList maskValues() const;
    // True while the item sync is started for an account, that is while saving is possible.
    bool ready() const;

    // The first set in list order for the project and environment.
    std::optional<SecretSet> of(const QString &project, const QString &env) const;
    std::optional<SecretSet> byId(const QString &id) const;

    // The set of (project, env); when there is none, a new empty one named `name` (else
    // "project/env"), saved, then given. The project and environment are not checked: callers pass
    // Kestrow ids, since a set with any other link is not read back.
    QCoro::Task<SecretSet> ensure(QString project, QString env, std::optional<QString> name = std::nullopt);
    // Saves the set under the trimmed name; nothing for an unknown set or a blank name.
    QCoro::Task<> rename(QString id, QString name);
    // Saves `values[key] = value` (an existing key keeps its place); nothing for an unknown set or a
    // key that fails `isSecretKey`.
    QCoro::Task<> setValue(QString id, QString key, QString value);
    // Saves the set without the key (even when it was not there); nothing for an unknown set.
    QCoro::Task<> removeKey(QString id, QString key);
    // Saves a random value of `length` (clamped to 16..128) under the key, replacing any value;
    // nothing for an unknown set or a key that fails `isSecretKey`.
    QCoro::Task<> generate(QString id, QString key, int length);
    // Saves the set's tombstone; nothing for an unknown set.
    QCoro::Task<> deleteSet(QString id);

    // `text` with every known value replaced by "••••", longest first; the values as listed at the
    // call, even when a rebuild comes meanwhile. Any thread.
    QString mask(const QString &text) const;
    // `mask` as a function that does not need the book: work still running on another thread
    // when the book goes (a chunk compressed at quit) keeps masking with the current values.
    std::function<QString(const QString &)> masking() const;

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    QCoro::Task<> save(SecretSet set);

    ItemSync &m_sync;
    RandomFill m_random;
    std::vector<SecretSet> m_sets;
    using MaskerSlot = std::atomic<std::shared_ptr<const KnownValueMasker>>;
    std::shared_ptr<MaskerSlot> m_masker;
};

} // namespace vt
