#pragma once
// The tunnel tab of the cloud page: this machine's previews (local ports published under public
// host names), their dialog, and the once-only warning before one goes public.

#include "domain/models/preview.h"
#include "domain/ports/preview_store.h"
#include "ui/kit/coalesced_call.h"
#include "ui/kit/term_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vt {

class AppLocalizations;
class AppSettings;
class PreviewBook;
class Services;
class StyledText;
class TermButton;
class TermNote;
class TermSwitch;
class TermTextInput;
class Ec2Preset;
template<typename T>
class TermFieldPicker;
struct CfZone;

// What a row and the dialog say about a failed switch, create or update.
QString previewProblemText(const AppLocalizations &l10n, const PreviewFailure &failure);

// Switches `preview` on behind the public-exposure warning (unless the person turned it off for
// good). A switching failure is kept by the book and shows in the row, so nothing is reported here.
QCoro::Task<> turnOnPreview(QWidget *context, const Services &services, Preview preview);
// The same over the given settings and book, for callers outside the view tree (the menu bar's
// turn-on, which asks over the root view).
QCoro::Task<> turnOnPreview(QWidget *context, AppSettings *settings, PreviewBook &book, Preview preview);

// Shows the create or edit dialog; a newly created preview is then switched on through
// `turnOnPreview` while `context` is still shown. The saved preview, or none.
QCoro::Task<std::optional<Preview>> showPreviewDialog(QWidget *context, const Services &services,
                                                      std::optional<Preview> editing);

// The warning before a preview goes public, with "다시 묻지 않기". Closes with true only from "켜기".
class PreviewPublicWarning : public TermDialog
{
    Q_OBJECT
public:
    PreviewPublicWarning(const AppLocalizations &l10n, const QString &url, AppSettings *settings,
                         QWidget *parent = nullptr);

    TermSwitch *dontAsk() const { return m_dontAsk; }
    TermButton *turnOn() const { return m_turnOn; }
    TermButton *cancelButton() const { return m_cancel; }

private:
    AppSettings *m_settings;
    TermSwitch *m_dontAsk;
    TermButton *m_cancel;
    TermButton *m_turnOn;
};

// Creates or edits one preview. Closes with the saved `Preview`; a failed save shows its text and
// keeps what was typed. UI thread.
class PreviewDialog : public TermDialog
{
    Q_OBJECT
public:
    PreviewDialog(const Services &services, const AppLocalizations &l10n, std::optional<Preview> editing,
                  QWidget *parent = nullptr);

    TermTextInput *nameField() const { return m_name; }
    TermTextInput *portField() const { return m_port; }
    StyledText *addressLine() const { return m_address; }
    StyledText *zoneLine() const { return m_zoneNone; }
    TermFieldPicker<QString> *zonePicker() const { return m_zonePicker; }
    const QList<Ec2Preset *> &portChips() const { return m_chips; }
    TermSwitch *hostHeaderSwitch() const { return m_hostSwitch; }
    TermSwitch *httpsSwitch() const { return m_httpsSwitch; }
    QWidget *advancedToggle() const { return m_advancedToggle; }
    QWidget *advancedBox() const { return m_advanced; }
    TermNote *errorNote() const { return m_error; }
    TermButton *saveButton() const { return m_save; }
    TermButton *cancelButton() const { return m_cancel; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool busy() const { return m_busy; }
    // The zones offered: the active ones of the last check, in its order.
    QList<CfZone> zones() const;

    void save();

private:
    void refresh();
    void setPorts(const std::vector<ListeningPort> &ports);
    std::optional<CfZone> zone() const;

    const Services &m_services;
    const AppLocalizations &m_l10n;
    std::optional<Preview> m_editing;
    std::optional<QString> m_zoneId;
    std::optional<QString> m_errorText;
    bool m_hostHeader = true;
    bool m_https = false;
    bool m_busy = false;
    TermTextInput *m_name;
    TermFieldPicker<QString> *m_zonePicker = nullptr;
    StyledText *m_zoneNone;
    QWidget *m_zoneSlot;
    StyledText *m_address;
    TermTextInput *m_port;
    StyledText *m_listening;
    QWidget *m_chipBox;
    QList<Ec2Preset *> m_chips;
    QWidget *m_advancedToggle;
    QWidget *m_advanced;
    TermSwitch *m_hostSwitch;
    TermSwitch *m_httpsSwitch;
    TermNote *m_error;
    TermButton *m_cancel;
    TermButton *m_save;
};

// One preview: its switch, local port, status, copy and open while on, the edit/delete menu, and
// the port-silent and problem lines under it. UI thread.
class PreviewListRow : public QWidget
{
    Q_OBJECT
public:
    PreviewListRow(const Services &services, const AppLocalizations &l10n, Preview preview, QWidget *parent = nullptr);

    const Preview &preview() const { return m_preview; }
    TermSwitch *toggle() const { return m_switch; }
    StyledText *statusLabel() const { return m_status; }
    QWidget *statusDot() const { return m_dot; }
    TermButton *copyButton() const { return m_copy; }
    TermButton *openButton() const { return m_open; }
    StyledText *silentLine() const { return m_silent; }
    TermNote *problemNote() const { return m_problem; }
    void runMenu(const QString &value);

private:
    void flip(bool on);
    void copy();
    void open();
    void confirmDelete();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    Preview m_preview;
    TermSwitch *m_switch;
    QWidget *m_dot;
    StyledText *m_status;
    TermButton *m_copy = nullptr;
    TermButton *m_open = nullptr;
    StyledText *m_silent = nullptr;
    TermNote *m_problem = nullptr;
};

// The previews of this machine, or the way to link Cloudflare when no account is linked. Rebuilds
// when the connection, the book, the tunnel or the settings change. UI thread.
class PreviewsTab : public QWidget
{
    Q_OBJECT
public:
    PreviewsTab(const Services &services, const AppLocalizations &l10n, std::function<void()> onConnect,
                QWidget *parent = nullptr);

    QList<PreviewListRow *> rows() const;
    TermButton *createButton() const { return m_create; }
    TermButton *connectButton() const { return m_connect; }

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    std::function<void()> m_onConnect;
    QWidget *m_body = nullptr;
    QPointer<TermButton> m_create;
    QPointer<TermButton> m_connect;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
};

} // namespace vt
