#pragma once
// The work-log book and the output recorder against the local account service, over a real
// database file, with the fixture's fake clock driving their retries.

#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/local_database.h"
#include "data/remote/account_service_fixture.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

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

    QTemporaryDir dir;
    LocalDatabase db{file()};
    AesGcmVaultCipher cipher;
    SecretBytes key;
};

} // namespace vt::test
