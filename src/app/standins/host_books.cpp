/*
 * Turns the host items of item sync into a plain list of hosts, and tells from a private key's
 * text whether it is encrypted. The list is built at construction and again on each change the
 * sync reports, but it is replaced and announced only when it differs. The key check shares no
 * state with the list.
 */
#include "app/standins/host_books.h"

#include "app/sync/item_sync.h"

#include <QByteArray>
#include <QtEndian>

namespace vt {

HostBook::HostBook(ItemSync &items, QObject *parent)
    : NotifyingService(parent)
    , m_items(items)
{
    connect(&items, &ItemSync::changed, this, &HostBook::rebuild);
    rebuild();
}

void HostBook::rebuild()
{
    QList<Host> hosts;
    for (const LiveItem &item : m_items.ofKind(ItemKind::host)) {
        // An item that could not be opened has no data; it is left out rather than listed blank.
        if (!item.data || !item.data->is_object())
            continue;
        Host host{item.id, QString(), 22};
        const Json &data = *item.data;
        if (const auto name = data.find("name"); name != data.end() && name->is_string())
            host.name = QString::fromStdString(name->get<std::string>());
        if (const auto port = data.find("port"); port != data.end() && port->is_number_integer())
            host.port = port->get<int>();
        hosts.append(host);
    }
    // Item sync also signals busy and status changes, so the rebuilt list can equal the old one.
    if (hosts == m_hosts)
        return;
    m_hosts = std::move(hosts);
    Q_EMIT changed();
}

std::optional<Host> HostBook::host(const QString &id) const
{
    for (const Host &host : m_hosts) {
        if (host.id == id)
            return host;
    }
    return std::nullopt;
}

bool OpenSshKeyTool::isEncrypted(const QString &privateKey) const
{
    const QString key = privateKey.trimmed();
    const auto pem = [&key](QLatin1String label) {
        return key.startsWith(QLatin1String("-----BEGIN ") + label + QLatin1String(" PRIVATE KEY-----"));
    };
    if (pem(QLatin1String("RSA")) || pem(QLatin1String("EC")))
        return key.contains(QLatin1String("Proc-Type: 4,ENCRYPTED"));
    if (!pem(QLatin1String("OPENSSH")))
        return false;
    // The body opens with the magic, then the cipher's name as a length-prefixed string.
    QStringList lines = key.split(QLatin1Char('\n'));
    lines.removeFirst();
    QByteArray base64;
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("-----END")))
            break;
        base64 += line.trimmed().toLatin1();
    }
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // The length is spelled out because the magic ends in a NUL byte: 14 characters and the NUL
    // make 15.
    static const QByteArray magic("openssh-key-v1\0", 15);
    const QByteArray body = decoded.decoded;
    if (!decoded || !body.startsWith(magic) || body.size() < magic.size() + 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(body.constData() + magic.size());
    // The declared length must fit in the bytes left after the magic and the four length bytes. A
    // length of 4 followed by "none" means no cipher.
    if (length == 0 || qsizetype(length) > body.size() - magic.size() - 4)
        return false;
    return body.mid(magic.size() + 4, qsizetype(length)) != "none";
}

} // namespace vt
