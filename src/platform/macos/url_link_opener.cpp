/*
 * Starts a separate program with the address as its argument. The scheme check comes first, then
 * the search for the program, then a detached start, and each failing step throws LinkOpenError
 * with its own message. A normal return means the program was started, not that the page was
 * shown.
 */
#include "platform/macos/url_link_opener.h"

#include <QProcess>
#include <QStandardPaths>

namespace vt {

UrlLinkOpener::UrlLinkOpener(QString opener)
    : m_opener(std::move(opener))
{
}

bool UrlLinkOpener::isAllowed(const QUrl &uri)
{
    if (!uri.isValid())
        return false;
    const QString scheme = uri.scheme().toLower();
    // A mail address sits in the path and has no host, so a bare "mailto:" is refused here.
    if (scheme == QLatin1String("mailto"))
        return !uri.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !uri.host().isEmpty();
}

QCoro::Task<> UrlLinkOpener::open(QUrl uri)
{
    if (!isAllowed(uri))
        throw LinkOpenError("이 주소는 열 수 없습니다: " + uri.scheme().toStdString());
    const QString program = QStandardPaths::findExecutable(m_opener);
    if (program.isEmpty())
        throw LinkOpenError("링크를 열 프로그램이 없습니다: " + m_opener.toStdString());
    // The encoded form keeps the address one argument that the opener cannot read as an option.
    if (!QProcess::startDetached(program, {QString::fromLatin1(uri.toEncoded())}))
        throw LinkOpenError("링크를 열지 못했습니다: " + m_opener.toStdString());
    co_return;
}

} // namespace vt
