// The one place that knows every language's catalogue; the catalogues themselves derive from the
// base, so the base's own file must not include them.
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_ko.h"

namespace vt {

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    // QLocale already maps deprecated language codes ("iw", "in", ...) to their current form.
    if (locale.language() == QLocale::Korean)
        return std::make_unique<AppLocalizationsKo>();
    throw UnsupportedLocaleError(locale);
}

} // namespace vt
