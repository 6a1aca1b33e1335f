#pragma once

#include "app/shell/routes.h"
#include "features/shell/shell_context.h"

#include <QUrl>

#include <functional>

class QWidget;

namespace vt {

// Builds the page of a route. The sign-in and vault pages come inside their auth shell; the
// others go into the app shell's card (or the settings frame).
using PageFactory = std::function<QWidget *(RoutePage page, const QUrl &location, const ShellContext &context)>;

// The app's pages. Pages still to come stand in as placeholders that show their location.
QWidget *buildAppPage(RoutePage page, const QUrl &location, const ShellContext &context);

// The width the auth shell gives the page's content.
int authContentWidth(RoutePage page);

} // namespace vt
