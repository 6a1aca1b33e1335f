/*
 * Shows the state of a local data recovery as a page and wraps that page in a root view that can
 * stand without the rest of the app. The page writes its fixed texts once, then follows the
 * recovery's change signal, which updates only the failure note and the button. The view supplies
 * what the app would otherwise provide: a text catalogue, a theme and a context with no services
 * and a navigation callback that does nothing.
 */
#include "features/shell/local_data_page.h"

#include "app/core/local_data_recovery.h"
#include "app/settings/app_settings.h"
#include "features/shell/auth_shell.h"
#include "features/shell/velmar_term_app.h"
#include "l10n/app_localizations.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/term_theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vt {

// Both references are kept, so the recovery and the catalogue must outlive the page: the button
// and refresh() use them later.
LocalDataPage::LocalDataPage(LocalDataRecovery &recovery, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_recovery(recovery)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("localDataPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = new StyledText(l10n.localDataTitle(), this);
    title->setObjectName(QStringLiteral("localDataTitle"));
    title->size(24).weight(700).lineHeight(1.25).wrap();
    // Read aloud: the page is the whole window, and this is what it is about.
    title->setAccessibleName(l10n.localDataTitle());
    column->addWidget(title);
    column->addSpacing(12);
    auto *body = new StyledText(l10n.localDataBody(), this);
    body->size(14).role(&Sem::textSub).lineHeight(1.5).wrap();
    body->setAccessibleName(l10n.localDataBody());
    column->addWidget(body);
    column->addSpacing(16);

    m_kept = new TermTextInput({}, this);
    m_kept->setObjectName(QStringLiteral("localDataKept"));
    // Read-only instead of disabled, so the path can still be selected and copied.
    m_kept->lineEdit()->setReadOnly(true);
    m_kept->lineEdit()->setAccessibleName(l10n.localDataKeptLabel());
    m_kept->setText(recovery.keptFile());
    // A path longer than the field then shows its beginning, not its end.
    m_kept->lineEdit()->setCursorPosition(0);
    column->addWidget(m_kept);
    column->addSpacing(16);

    auto *comesBack = new TermNote(l10n.localDataComesBack(), TermNoteKind::info, {}, this);
    comesBack->setObjectName(QStringLiteral("localDataComesBack"));
    column->addWidget(comesBack);
    column->addSpacing(16);

    // Created empty; refresh() gives it a text before it is seen and decides whether it shows.
    m_failed = new TermNote(QString(), TermNoteKind::error, {}, this);
    m_failed->setObjectName(QStringLiteral("localDataMoveFailed"));
    column->addWidget(m_failed);

    m_startFresh = new TermButton(l10n.localDataStartFresh(),
                                  {.onPressed = [this] { m_recovery.startFresh(); }, .primary = true, .wide = true},
                                  this);
    m_startFresh->setObjectName(QStringLiteral("localDataStartFresh"));
    column->addSpacing(8);
    column->addWidget(m_startFresh);
    column->addSpacing(20);

    auto *reason = new StyledText(l10n.localDataReason(recovery.reason()), this);
    reason->setObjectName(QStringLiteral("localDataReason"));
    reason->size(12).role(&Sem::faint).lineHeight(1.5).wrap();
    column->addWidget(reason);

    connect(&m_recovery, &LocalDataRecovery::changed, this, &LocalDataPage::refresh);
    refresh();
}

// Runs once at construction and again on each change. Without a failure the note is only hidden
// and keeps its old text, which is replaced before the note shows again. The button turns busy
// when the recovery reports that it is done.
void LocalDataPage::refresh()
{
    const std::optional<QString> &failure = m_recovery.failure();
    m_failed->setVisible(failure.has_value());
    if (failure)
        m_failed->setText(m_l10n.localDataMoveFailed(*failure));
    m_startFresh->setBusy(m_recovery.isDone());
}

// The context refers to the catalogue and the empty services, so both members must stay declared
// before it: members are built in declaration order, whatever the order written here.
LocalDataView::LocalDataView(LocalDataRecovery &recovery, const AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_l10n(AppLocalizationsDelegate::load(korean()))
    , m_context{m_none, *m_l10n, [](const QUrl &) {}}
{
    setObjectName(QStringLiteral("localDataView"));
    setLocale(korean());
    setWindowTitle(m_l10n->appTitle());
    AppLocalizations::install(this, m_l10n.get());
    installToolkitTexts();
    // The saved mode is read once, and the settings are not kept after construction.
    const Brightness brightness = brightnessFor(settings.themeMode());
    installAppTermTheme(brightness);
    installTermTheme(this, brightness);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Made without a parent, because the frame created next takes it as its content, at a chosen
    // width of 460.
    m_page = new LocalDataPage(recovery, *m_l10n, nullptr);
    column->addWidget(new AuthShell(m_page, 460, m_context, this));
}

// Defined here, where AppLocalizations is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
LocalDataView::~LocalDataView() = default;

// The view has no parent, so the caller takes ownership.
QWidget *makeLocalDataView(LocalDataRecovery &recovery, const AppSettings &settings)
{
    return new LocalDataView(recovery, settings);
}

} // namespace vt
