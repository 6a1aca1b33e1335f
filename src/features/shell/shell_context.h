#pragma once

#include <QLoggingCategory>
#include <QUrl>

#include <functional>

namespace vt {

class AppLocalizations;
class Services;

Q_DECLARE_LOGGING_CATEGORY(lcShell)

// Goes to a location of the route table ("/hosts?host=0f8e"); redirects apply.
using Navigate = std::function<void(const QUrl &)>;

// What the frames and pages of the root view are built with: the provided services, the
// catalogue and the way to navigate. All borrowed from the root view, which outlives them.
struct ShellContext {
    const Services &services;
    const AppLocalizations &l10n;
    Navigate go;
};

} // namespace vt
