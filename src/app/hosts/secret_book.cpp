/*
 * Turns the item sync's live secret-set items into a sorted list and a masker, and sends edits
 * back as whole items. Only rebuild writes the list: an edit changes a copy, saves it through the
 * item sync, and appears in the list once a later rebuild reads it. The masker sits in a shared
 * atomic slot, so masking can run while rebuild swaps it.
 */
#include "app/hosts/secret_book.h"

#include "app/sync/item_sync.h"
#include "domain/rules/identifiers.h"
#include "domain/rules/rule_space.h"

#include <algorithm>

namespace vt {

SecretBook::SecretBook(ItemSync &sync, RandomFill random, QObject *parent)
    : QObject(parent)
    , m_sync(sync)
    , m_random(std::move(random))
    , m_masker(std::make_shared<MaskerSlot>(std::make_shared<const KnownValueMasker>()))
{
    followKind(m_sync, ItemKind::secretSet, this, [this] { rebuild(); });
    // Fills the list from items already live, without waiting for a first notification.
    rebuild();
}

SecretBook::~SecretBook() = default;

void SecretBook::rebuild()
{
    std::vector<std::pair<QString, SecretSet>> keyed;
    for (const LiveItem &item : m_sync.ofKind(ItemKind::secretSet)) {
        if (!item.data)
            continue;
        // A set whose JSON is not accepted is left out, so lookups and masking do not know it.
        if (std::optional<SecretSet> set = SecretSet::fromJson(item.id, *item.data))
            keyed.emplace_back(set->name.toLower(), std::move(*set));
    }
    // Stable, so sets named "Prod" and "prod", both keyed "prod", keep the item sync's order; `of`
    // returns the first match in this order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    m_sets.clear();
    m_sets.reserve(keyed.size());
    for (auto &[key, set] : keyed)
        m_sets.push_back(std::move(set));

    // List and masker are both up to date before `changed` goes out, so a listener may read
    // either.
    QStringList values = maskValuesOf(m_sets);
    // Most changes of the item sync touch no secret value: the built masker stays.
    if (values != m_masker->load()->values())
        m_masker->store(std::make_shared<const KnownValueMasker>(std::move(values)));
    Q_EMIT changed();
}

QStringList SecretBook::maskValues() const
{
    return m_masker->load()->values();
}

bool SecretBook::ready() const
{
    return m_sync.isStarted();
}

std::optional<SecretSet> SecretBook::of(const QString &project, const QString &env) const
{
    const auto it =
        std::find_if(m_sets.begin(), m_sets.end(), [&](const SecretSet &s) { return s.matches(project, env); });
    return it == m_sets.end() ? std::nullopt : std::optional<SecretSet>(*it);
}

std::optional<SecretSet> SecretBook::byId(const QString &id) const
{
    const auto it = std::find_if(m_sets.begin(), m_sets.end(), [&](const SecretSet &s) { return s.id == id; });
    return it == m_sets.end() ? std::nullopt : std::optional<SecretSet>(*it);
}

QString SecretBook::mask(const QString &text) const
{
    // Holding the pointer keeps this masker alive if rebuild stores another one mid-call.
    const std::shared_ptr<const KnownValueMasker> masker = m_masker->load();
    return masker->mask(text);
}

std::function<QString(const QString &)> SecretBook::masking() const
{
    // Captures the slot, not `this`, and loads it on each call, so values from later rebuilds are
    // masked too.
    return [slot = m_masker](const QString &text) {
        const std::shared_ptr<const KnownValueMasker> masker = slot->load();
        return masker->mask(text);
    };
}

QCoro::Task<> SecretBook::save(SecretSet set)
{
    auto saving = m_sync.save(ItemKind::secretSet, set.id, set.toJson());
    co_await saving;
}

QCoro::Task<SecretSet> SecretBook::ensure(QString project, QString env, std::optional<QString> name)
{
    if (std::optional<SecretSet> found = of(project, env)) {
        SecretSet existing = std::move(*found);
        co_return existing;
    }
    SecretSet set;
    set.id = newUuidV4();
    // Without a name, project p1 and env dev give "p1/dev"; a given name is used as it is, even
    // empty.
    set.name = name.value_or(project + u'/' + env);
    set.kestrow = KestrowRef{project, env, std::nullopt};
    auto saving = save(set);
    co_await saving;
    co_return set;
}

QCoro::Task<> SecretBook::rename(QString id, QString name)
{
    std::optional<SecretSet> set = byId(id);
    const QString trimmed = trimRuleSpace(name);
    if (!set || trimmed.isEmpty())
        co_return;
    set->name = trimmed;
    auto saving = save(std::move(*set));
    co_await saving;
}

QCoro::Task<> SecretBook::setValue(QString id, QString key, QString value)
{
    std::optional<SecretSet> set = byId(id);
    if (!set || !isSecretKey(key))
        co_return;
    set->put(key, value);
    auto saving = save(std::move(*set));
    co_await saving;
}

QCoro::Task<> SecretBook::removeKey(QString id, QString key)
{
    std::optional<SecretSet> set = byId(id);
    if (!set)
        co_return;
    // No `isSecretKey` check here: a key that `setValue` would refuse can still be removed.
    set->remove(key);
    auto saving = save(std::move(*set));
    co_await saving;
}

QCoro::Task<> SecretBook::generate(QString id, QString key, int length)
{
    std::optional<SecretSet> set = byId(id);
    if (!set || !isSecretKey(key))
        co_return;
    set->put(key, randomSecretValue(length, m_random));
    auto saving = save(std::move(*set));
    co_await saving;
}

QCoro::Task<> SecretBook::deleteSet(QString id)
{
    if (!byId(id))
        co_return;
    // The tombstone is saved with an empty object in place of the set's name and values.
    auto saving = m_sync.save(ItemKind::secretSet, id, Json::object(), true);
    co_await saving;
}

} // namespace vt
