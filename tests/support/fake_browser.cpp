#include "support/fake_browser.h"

#include "domain/async/detached.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

namespace vt::test {

Q_LOGGING_CATEGORY(lcFakeBrowser, "test.browser")

FakeBrowser::FakeBrowser() = default;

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
    co_await qCoro(reply).waitForFinished();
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
