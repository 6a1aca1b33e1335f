#pragma once

#include "domain/ports/update_notices.h"
#include "ui/kit/term_dialog.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace vt {

class AppLocalizations;
class DialogRoute;
class LinkOpener;
class RootNavigatorKey;
class TermButton;
class TermNote;

// What the updater tells the person: a newer release with the page to get it from, that the app
// is up to date, or that the check failed. The newer-release dialog opens the page on request (the
// app never downloads or installs anything itself) and shows a failure to open it as an error
// note. Its route owns it; UI thread.
class UpdateDialog : public TermDialog
{
    Q_OBJECT
public:
    enum class Kind { newer, upToDate, failed };

    static UpdateDialog *newer(const AppLocalizations &l10n, const AppcastItem &release, const QString &current,
                               LinkOpener *opener);
    static UpdateDialog *upToDate(const AppLocalizations &l10n, const QString &current);
    static UpdateDialog *failed(const AppLocalizations &l10n, const QString &reason);

    Kind kind() const { return m_kind; }
    // The page of the release; empty unless newer with a web link.
    const QUrl &link() const { return m_link; }
    TermButton *openButton() const { return m_open; }
    // The note under the versions (newer), or the failure's reason (failed).
    TermNote *note() const { return m_note; }

    static constexpr int dialogWidth = 460;

private:
    struct Parts;
    UpdateDialog(Kind kind, const QString &title, Parts parts);
    void openPage(LinkOpener *opener);

    Kind m_kind;
    QUrl m_link;
    TermButton *m_open = nullptr;
    TermNote *m_note = nullptr;
};

// `UpdateNotices` as dialogs over the mounted root view; one at a time (a new answer replaces the
// one still open). An answer that comes while no view is mounted (a check at start can end before
// the first view) waits for `showPending`, the latest one winning. Built once by start-up; UI thread.
class DialogUpdateNotices final : public UpdateNotices
{
public:
    DialogUpdateNotices(RootNavigatorKey &navigator, LinkOpener *opener)
        : m_navigator(navigator)
        , m_opener(opener)
    {
    }

    void newer(const AppcastItem &release, const QString &current) override;
    void upToDate(const QString &current) override;
    void failed(const QString &reason) override;

    // Shows the answer that waited for a view, when there is one and a view is mounted now.
    void showPending();
    // The dialog open now, or null.
    UpdateDialog *shown() const;

private:
    using Make = std::function<UpdateDialog *(const AppLocalizations &)>;
    void show(Make make);

    RootNavigatorKey &m_navigator;
    LinkOpener *m_opener;
    QPointer<DialogRoute> m_route;
    Make m_pending;
};

} // namespace vt
