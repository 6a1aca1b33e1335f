#pragma once

#include "domain/models/ssh_key.h"
#include "ui/kit/term_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class AuthSession;
class HostBook;
class Services;
class SshKeyTool;
class StyledText;
class TermButton;
class TermNote;
class TermPickerMenu;

// The SSH keys and deploy tokens of the host book as a table, with the public line copied, a
// private key exported after a fresh sign-in, the history and deletion (after a warning that counts
// the hosts that log in with the entry). Rebuilt on every change of the host book. UI thread.
class KeysTab : public QWidget
{
    Q_OBJECT
public:
    KeysTab(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    // Hosts named in the "쓰는 호스트" column: by key, AI key or the token's host, in book order.
    QStringList usedBy(const SshKey &key) const;
    // Hosts counted by the deletion warning: by key or AI key only.
    int loginCount(const SshKey &key) const;
    QString passphraseText(const SshKey &key) const;

    void copyPublic(const SshKey &key);
    void exportKey(const SshKey &key);
    void showHistory(const SshKey &key);
    void remove(const SshKey &key);
    // The action menu of a row, as its three-dot button opens it.
    TermPickerMenu *openMenu(const SshKey &key, QWidget *button);

    const std::optional<QString> &note() const { return m_note; }

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    QVBoxLayout *m_column;
    std::optional<QString> m_note;
};

// Writes one private key to a file the person picks, after the browser sign-in is confirmed
// again. The file is written through a temporary file with mode 0600 and flushed; a failure of the
// sign-in or the write is shown and the dialog stays open. While busy its buttons ignore presses.
// UI thread.
class KeyExportDialog : public TermDialog
{
    Q_OBJECT
public:
    KeyExportDialog(SshKey key, AuthSession &auth, const AppLocalizations &l10n, QWidget *parent = nullptr);

    void start();
    // Writes the key to `path` (the panel's choice).
    void writeTo(const QString &path);
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &failure() const { return m_failure; }
    TermNote *failureNote() const { return m_failureNote; }
    // The file name offered: every character but ASCII letters, digits, "_", "." and "-" as "_".
    static QString suggestedName(const QString &keyName);

private:
    void fail(std::exception_ptr failure);
    void refresh();

    SshKey m_key;
    AuthSession &m_auth;
    const AppLocalizations &m_l10n;
    bool m_busy = false;
    std::optional<QString> m_failure;
    StyledText *m_waiting;
    QWidget *m_waitingSlot;
    QWidget *m_failureSlot;
    TermNote *m_failureNote;
    TermButton *m_cancel;
    TermButton *m_save;
};

// Opens the export dialog for `key`; completes when it closes. Without a sign-in service it shows
// nothing.
QCoro::Task<> showKeyExportDialog(QWidget *context, const Services &services, SshKey key);

} // namespace vt
