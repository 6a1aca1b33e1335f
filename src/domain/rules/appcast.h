#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <optional>

namespace vt {

// One release of an update feed: its version (the short version string, else the build
// version), its title and the page that tells about it. Nothing of the download is kept: the app
// never fetches or installs an update itself.
struct AppcastItem {
    QString version;
    QString title;
    QUrl link; // http(s) only; empty when the feed gave none or another scheme

    friend bool operator==(const AppcastItem &, const AppcastItem &) = default;
};

// The largest feed the updater reads; anything longer is refused unread.
inline constexpr qsizetype maxAppcastBytes = 1024 * 1024;

// The releases of an appcast (RSS 2.0 with the appcast version namespace), in feed order. Items without a
// version are left out; an item without a link of its own takes the channel's. Not XML, not an
// RSS channel, or longer than `maxAppcastBytes`: the reason.
tl::expected<QList<AppcastItem>, QString> parseAppcast(const QByteArray &xml);

// Dotted version numbers ("0.3.10"), each part a decimal number; missing parts count as 0, so
// "1.2" equals "1.2.0". None for anything else ("1.2-beta", "", "v1").
std::optional<QList<quint64>> versionParts(const QString &version);

// The item with the highest version above `current`, the first of equals; none when no item is
// newer or `current` is not a version. Items whose versions are not versions never count.
std::optional<AppcastItem> newestAbove(const QList<AppcastItem> &items, const QString &current);

} // namespace vt
