#include "support/fake_browser.h"

#include "domain/async/detached.h"
#include "support/async.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

namespace vt::test {

Q_LOGGING_CATEGORY(lcFakeBrowser, "test.browser")

FakeBrowser::FakeBrowser() = default;

FakeBrowser::~FakeBrowser()
{
    // A page still loading (a redirect the test no longer waits for) ends now, aborted: the network
    // manager deletes its replies next, and a load waiting for one of them would never resume.
    for (QNetworkReply *reply : m_http.findChildren<QNetworkReply *>())
        reply->abort();
    spinUntil([this] { return m_loading == 0; });
}

namespace {
QCoro::Task<> followInto(FakeBrowser *browser, QUrl url)
{
    auto loading = browser->load(url);
    FakeBrowser::Page page = co_await loading;
    browser->pages.append(page);
}
} // namespace

QCoro::Task<> FakeBrowser::open(QUrl uri)
{
    opened.append(uri);
    if (refuse)
        throw LinkOpenError("no browser");
    if (follow)
        detach(followInto(this, uri), lcFakeBrowser());
    co_return;
}

QCoro::Task<FakeBrowser::Page> FakeBrowser::load(QUrl url, bool followRedirects)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, followRedirects
                                                                       ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_http.get(request);
    ++m_loading;
    auto watched = qCoro(reply); // outlives the wait, which is one of its member coroutines
    auto finishing = watched.waitForFinished();
    co_await finishing;
    --m_loading;
    Page page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    page.failed = page.status == 0;
    page.body = reply->readAll();
    page.contentType = reply->rawHeader("content-type");
    page.cacheControl = reply->rawHeader("cache-control");
    page.location = reply->rawHeader("location");
    reply->deleteLater();
    co_return page;
}

} // namespace vt::test
