/*
 * Keeps an account's device vault entry in a JSON file and its device key in secure storage, both
 * addressed by the account id. Reading is forgiving: a missing, unreadable or damaged file gives
 * none. Writing and clearing report file failures as FileWriteError. The two halves meet only in
 * clear, which removes both.
 */
#include "data/secure/file_device_vault_store.h"

#include "data/local/atomic_file.h"
#include "domain/models/account.h"
#include "domain/models/json.h"
#include "domain/ports/secure_storage.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace vt {
namespace {

// The account id names a file and a secure-storage item: only plain identifiers get that far.
void requirePlainId(const QString &accountId)
{
    // The id becomes part of a path, where a separator could lead out of the support folder. The
    // exception type differs from FileWriteError, so read does not swallow it.
    if (!Account::isValidId(accountId))
        throw std::invalid_argument("device vault store: account id is not a plain identifier");
}

} // namespace

FileDeviceVaultStore::FileDeviceVaultStore(QString supportDir, SecureStorage &storage)
    : m_supportDir(std::move(supportDir))
    , m_storage(storage)
{
}

QString FileDeviceVaultStore::filePath(const QString &accountId) const
{
    requirePlainId(accountId);
    return QDir(m_supportDir).filePath(QStringLiteral("vault-") + accountId + QStringLiteral(".json"));
}

QString FileDeviceVaultStore::keyName(const QString &accountId)
{
    requirePlainId(accountId);
    return QStringLiteral("velmar-term") + QStringLiteral(".device_key.") + accountId;
}

QByteArray FileDeviceVaultStore::encode(const DeviceVaultEntry &entry)
{
    Json obj = Json::object();
    obj["vault_id"] = toStd(entry.vaultId);
    obj["recovery_key_version"] = entry.recoveryKeyVersion;
    obj["wrapped"] = toStd(entry.wrapped);
    return QByteArray::fromStdString(obj.dump());
}

std::optional<DeviceVaultEntry> FileDeviceVaultStore::decode(const QByteArray &bytes)
{
    Json obj;
    try {
        // Each way decoding can fail ends in none, which makes a damaged file look like an absent
        // one to the caller of read.
        obj = parseJson(bytes);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
    if (!obj.is_object())
        return std::nullopt;
    const auto id = obj.find("vault_id");
    const auto version = obj.find("recovery_key_version");
    const auto wrapped = obj.find("wrapped");
    if (id == obj.end() || !id->is_string() || wrapped == obj.end() || !wrapped->is_string() || version == obj.end()
        || !version->is_number())
        return std::nullopt;
    DeviceVaultEntry entry;
    entry.vaultId = toQString(id->get<std::string>());
    entry.wrapped = toQString(wrapped->get<std::string>());
    try {
        // is_number also admits fractions and huge values: 2.7 becomes 2, while one outside the
        // 64-bit range throws and is turned into none below.
        entry.recoveryKeyVersion = json::toInt64(*version, "recovery_key_version", json::Reals::truncated);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
    return entry;
}

QCoro::Task<std::optional<DeviceVaultEntry>> FileDeviceVaultStore::read(QString accountId)
{
    std::optional<DeviceVaultEntry> entry;
    try {
        const auto bytes = readFileIfExists(filePath(accountId));
        if (bytes)
            entry = decode(*bytes);
    } catch (const FileWriteError &) {
        // An unreadable copy counts as none.
    }
    co_return entry;
}

QCoro::Task<> FileDeviceVaultStore::write(QString accountId, DeviceVaultEntry entry)
{
    // Computed first so that a bad id throws before any folder is created.
    const QString path = filePath(accountId);
    if (!makePrivateFolders(m_supportDir))
        throw FileWriteError(QStringLiteral("cannot create ") + m_supportDir);
    auto done = writeFileAtomicallyAsync(path, encode(entry), 0600);
    co_await done;
}

QCoro::Task<SecretBytes> FileDeviceVaultStore::deviceKey(QString accountId, KeyGenerator generate)
{
    const QString name = keyName(accountId);
    auto reading = m_storage.read(name);
    const std::optional<QString> stored = co_await reading;
    // A stored key is returned as it is; generate runs only when the storage holds none.
    if (stored) {
        QByteArray text = stored->toLatin1();
        QByteArray raw = QByteArray::fromBase64(text);
        SecretBytes key = SecretBytes::takeFrom(raw);
        // The base64 text reveals the key as much as the raw bytes do, so this copy is overwritten
        // once decoded.
        wipeSecret(text.data(), static_cast<std::size_t>(text.size()));
        co_return key;
    }
    auto making = generate();
    SecretBytes key = co_await making;
    QByteArray plain = key.view().toByteArray();
    QByteArray text = plain.toBase64();
    wipeSecret(plain.data(), static_cast<std::size_t>(plain.size()));
    auto writing = m_storage.write(name, QString::fromLatin1(text));
    // fromLatin1 has already made its own copy for the storage, so this buffer can be wiped before
    // the wait.
    wipeSecret(text.data(), static_cast<std::size_t>(text.size()));
    // The key is handed out only after the storage has accepted it. If the write throws, the
    // caller gets no key, and so encrypts nothing under one that a later run could not find.
    co_await writing;
    co_return key;
}

QCoro::Task<> FileDeviceVaultStore::clear(QString accountId)
{
    const QString path = filePath(accountId);
    // A file that is already gone is no error, so clearing twice works. A failed delete throws
    // before the key is touched, leaving both halves in place.
    if (QFile::exists(path) && !QFile::remove(path))
        throw FileWriteError(QStringLiteral("cannot delete ") + path);
    auto removing = m_storage.remove(keyName(accountId));
    co_await removing;
}

} // namespace vt
