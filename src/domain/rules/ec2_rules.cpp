/*
 * Works out a server grade and a likely login user from an instance's descriptive text, with a
 * fixed fallback for text it does not recognise.
 */
#include "domain/rules/ec2_rules.h"

#include <QStringList>

namespace vt {

ServerGrade ec2Grade(const AwsInstance &instance)
{
    QString value;
    for (auto it = instance.tags.cbegin(); it != instance.tags.cend(); ++it) {
        const QString key = it.key().toLower();
        if (key == u"environment" || key == u"env" || key == u"stage") {
            value = it.value().trimmed().toLower();
            break;
        }
    }
    // These words are lower case and compared whole, which is why the tag value is trimmed and
    // lowered first: a tag "Env" with " QA " becomes "qa" and gives development, while "qa-2" is
    // in neither list and gives production.
    static const QStringList development{
        QStringLiteral("dev"), QStringLiteral("development"), QStringLiteral("develop"), QStringLiteral("test"),
                                                                                                        QStringLiteral("qa"),  QStringLiteral("local"),       QStringLiteral("sandbox")};
    static const QStringList staging{QStringLiteral("stg"),
        QStringLiteral("staging"), QStringLiteral("stage"), QStringLiteral("preprod"), QStringLiteral("pre-prod")};
    if (development.contains(value))
        return ServerGrade::development;
    if (staging.contains(value))
        return ServerGrade::staging;
    return ServerGrade::production;
}

QString ec2GuessUser(const AwsInstance &instance)
{
    QStringList parts{instance.platform, instance.name};
    for (const QString &value : instance.tags)
        parts.append(value);
    const QString text = parts.join(QLatin1Char(' ')).toLower();
    // Ubuntu is tested first, so a text that holds both names gives "ubuntu".
    if (text.contains(u"ubuntu"))
        return QStringLiteral("ubuntu");
    if (text.contains(u"debian"))
        return QStringLiteral("admin");
    return QStringLiteral("ec2-user");
}

} // namespace vt
