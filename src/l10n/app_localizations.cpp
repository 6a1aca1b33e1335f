/*
 * Hands a catalogue down the object tree and judges locales. `install` stores the catalogue's
 * address in a dynamic property, and `tryOf` reads it back from the nearest object that has one;
 * `of` turns a miss into an exception.
 */
#include "l10n/app_localizations.h"

#include <QObject>
#include <QVariant>

namespace vt {

namespace {

// Dynamic property that carries the installed catalogue down the widget tree.
constexpr const char *catalogueProperty = "_vt_l10n";

} // namespace

const AppLocalizations *AppLocalizations::tryOf(const QObject *widget)
{
    // Starts at the widget itself, so its own catalogue wins over an ancestor's.
    for (const QObject *w = widget; w; w = w->parent()) {
        const QVariant v = w->property(catalogueProperty);
        if (v.isValid())
            return reinterpret_cast<const AppLocalizations *>(v.value<quintptr>());
    }
    return nullptr;
}

const AppLocalizations &AppLocalizations::of(const QObject *widget)
{
    if (const AppLocalizations *catalogue = tryOf(widget))
        return *catalogue;
    throw std::logic_error("no message catalogue is installed above this widget");
}

void AppLocalizations::install(QObject *widget, const AppLocalizations *catalogue)
{
    // Setting an invalid variant removes a dynamic property, so a null catalogue uninstalls and
    // lookups go on to the ancestors.
    widget->setProperty(catalogueProperty,
                        catalogue ? QVariant::fromValue(reinterpret_cast<quintptr>(catalogue)) : QVariant());
}

const QStringList &AppLocalizations::supportedLanguages()
{
    static const QStringList languages{QStringLiteral("ko")};
    return languages;
}

UnsupportedLocaleError::UnsupportedLocaleError(const QLocale &locale)
    : std::invalid_argument(
        QStringLiteral("no message catalogue for locale \"%1\"; the app supports only: ko") .arg(locale.name()).toStdString())
        , m_localeName(locale.name())
{
}

bool AppLocalizationsDelegate::isSupported(const QLocale &locale)
{
    // The code leaves the region out: ko_KR becomes "ko", and en_US becomes "en", which is
    // refused.
    const QString code = QLocale::languageToCode(locale.language());
    return AppLocalizations::supportedLanguages().contains(code);
}

} // namespace vt
