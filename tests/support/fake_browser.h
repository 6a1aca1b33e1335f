#pragma once

#include "domain/ports/link_opener.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vt::test {

// A link opener that behaves like the person's browser: it records each opened address and, when
// `follow` is on, loads it, following redirects (the authorization server sends it back to the
// app's loopback server). Tests can also load any address themselves.
class FakeBrowser final : public LinkOpener
{
public:
    struct Page {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        QByteArray cacheControl;
        QByteArray location;
        bool failed = false; // no HTTP answer at all
    };

    FakeBrowser();
    ~FakeBrowser() override;
    QCoro::Task<> open(QUrl uri) override;

    // Loads an address; redirects are followed unless `followRedirects` is false.
    QCoro::Task<Page> load(QUrl url, bool followRedirects = true);

    bool follow = true;
    // Fails every open as a desktop without a browser does (the address is still recorded).
    bool refuse = false;
    QList<QUrl> opened;
    QList<Page> pages; // pages reached by following opened addresses, in order

private:
    QNetworkAccessManager m_http;
    int m_loading = 0;
};

} // namespace vt::test
