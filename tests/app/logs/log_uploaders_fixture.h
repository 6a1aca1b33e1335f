#pragma once
// The work-log book and the output recorder against the local account service, over a real
// database file, with the fixture's fake clock driving their retries.

#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/gzip.h"
#include "data/local/local_database.h"
#include "data/remote/account_service_fixture.h"
#include "domain/rules/vault_aad.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <map>

namespace vt::test {

inline const QString kAccount = QStringLiteral("acct-0001"); // the fixture's signed-in account
inline const QString kOther = QStringLiteral("acct-0002");

class LogUploadersFixture : public AccountServiceFixture
{
protected:
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        test::await(db.open());
        key = SecretBytes(QByteArray(32, '\x5a'));
    }

    QString file() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }
    QStringList cli(const QString &sql) const { return test::sqliteCli(file(), sql); }
    int rows(const char *table, const QString &account) const
    {
        return cli(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE account_id = '%2';").arg(QLatin1String(table), account))
                .value(0)
                .toInt();
    }
    // Requests of one kind since the last clear, as "METHOD path".
    QStringList seen(const std::string &prefix = "/api/") const
    {
        QStringList out;
        for (const auto &r : service.requests())
            if (r.path.rfind(prefix, 0) == 0)
                out.append(QString::fromStdString(r.method + " " + r.path));
        return out;
    }
    // Every upload answers `status` from now on (for `times` requests).
    void refuse(const std::string &method, const std::string &path, int times, int status = 503)
    {
        service.answerNext(method, path, CannedAnswer{status, R"({"error":"UNAVAILABLE"})"}, times);
    }

    // A recorded session's chunks as the service holds them, opened and inflated, by index.
    std::map<std::int64_t, QByteArray> serverChunks(const QString &session, const QString &account = kAccount)
    {
        std::map<std::int64_t, QByteArray> out;
        for (const auto &[idx, raw] : service.storedChunks(session.toStdString())) {
            const QString sealed = QString::fromLatin1(QByteArray::fromStdString(raw).toBase64());
            const auto packed = test::await(cipher.open(key, sealed, outputChunkAad(account, session, idx)));
            EXPECT_TRUE(packed) << idx;
            const auto plain = gzipDecompress(packed.value_or(QByteArray()), 1 << 24);
            EXPECT_TRUE(plain) << idx;
            out[idx] = plain ? plain->bytes : QByteArray();
        }
        return out;
    }

    QTemporaryDir dir;
    LocalDatabase db{file()};
    AesGcmVaultCipher cipher;
    SecretBytes key;
};

} // namespace vt::test
