#pragma once

#include <QString>

#include <exception>

namespace vt {

class AppLocalizations;

// One Korean sentence for any failure of the account service or of the browser sign-in, as the
// login page, the vault screens, the devices panel, the history dialog and the key export dialog
// show it. Any thrown value is accepted; one the catalogue has no words for reads as the general
// failure with "?".
QString failureText(const AppLocalizations &l10n, std::exception_ptr failure);

} // namespace vt
