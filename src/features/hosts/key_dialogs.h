#pragma once
// The add-key dialog (import or generate an SSH key) and the deploy-token dialog.

#include "domain/models/ssh_key.h"
#include "ui/kit/term_dialog.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace vt {

class AppLocalizations;
class HostBook;
class Services;
class SshKeyTool;
class StyledText;
class TermButton;
class TermCheckLine;
class TermLabel;
class TermNote;
class TermTextArea;
class TermTextInput;
template<typename T>
class TermFieldPicker;
template<typename T>
class TermSegmented;

enum class KeyMode { import, generate };

// Adds one SSH key to the host book: imports a pasted or loaded private key (asking for its
// passphrase when it is encrypted) or generates an Ed25519 key, then shows the new public line.
// While busy its buttons ignore presses. A failed generation or store ends the busy state and shows
// its reason, keeping what was typed. The key text and passphrase are erased from their fields
// when the dialog goes. UI thread.
class KeyDialog : public TermDialog
{
    Q_OBJECT
public:
    KeyDialog(HostBook &book, const SshKeyTool &tool, const AppLocalizations &l10n, QWidget *parent = nullptr);
    ~KeyDialog() override;

    KeyMode mode() const { return m_mode; }
    void chooseMode(KeyMode mode);
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    // The stored key once the made view shows.
    const std::optional<SshKey> &madeKey() const { return m_made; }

    // Runs the import or the generation, as the primary button does.
    void submit();
    // Reads a private key file into the key box, and its name into a blank name.
    void loadFile(const QString &path);
    void copyPublic();

    TermTextInput *nameInput() const { return m_name; }
    TermTextArea *privateKeyBox() const { return m_private; }
    QWidget *passphrasePart() const { return m_passPart; }
    TermLabel *passphraseLabel() const { return m_passLabel; }
    TermTextInput *passphraseInput() const { return m_passphrase; }
    TermCheckLine *savePassphraseLine() const { return m_saveLine; }
    TermNote *errorNote() const { return m_errorNote; }
    TermButton *primaryButton() const { return m_primary; }
    QLabel *publicLine() const { return m_publicLine; }

    static constexpr int dialogWidth = 520;

private:
    void refresh();
    void importKey();
    void generate();
    void store(SshKey key, bool generated);
    void showMade(const SshKey &key);

    HostBook &m_book;
    const SshKeyTool &m_tool;
    const AppLocalizations &m_l10n;
    KeyMode m_mode = KeyMode::import;
    bool m_savePassphrase = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<SshKey> m_made;

    QWidget *m_form;
    TermSegmented<KeyMode> *m_modeChoice;
    TermTextInput *m_name;
    QWidget *m_privatePart;
    TermTextArea *m_private;
    QWidget *m_passPart;
    TermLabel *m_passLabel;
    TermTextInput *m_passphrase;
    TermCheckLine *m_saveLine;
    QWidget *m_errorSlot;
    TermNote *m_errorNote;
    QWidget *m_madeView = nullptr;
    QLabel *m_publicLine = nullptr;
    TermButton *m_cancel;
    TermButton *m_primary;
};

// Stores a read-only HTTPS deploy token for one host and repository, replacing an earlier entry for
// the same host and repository (same id and creation time, install marks dropped). A second
// "저장" while one is stored is ignored. A failed store shows its reason and keeps what was typed.
// Follows the host book. UI thread.
class DeployTokenDialog : public TermDialog
{
    Q_OBJECT
public:
    DeployTokenDialog(HostBook &book, const AppLocalizations &l10n, QWidget *parent = nullptr);
    ~DeployTokenDialog() override;

    void save();
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    // The host the picker shows: the picked one, else the book's first.
    std::optional<QString> shownHostId() const;

    void pickHost(const QString &hostId);
    TermFieldPicker<QString> *hostPicker() const { return m_hostPicker; }
    TermNote *noHostNote() const { return m_noHost; }
    TermTextInput *repoInput() const { return m_repo; }
    TermTextInput *userInput() const { return m_user; }
    TermTextInput *tokenInput() const { return m_token; }
    TermNote *errorNote() const { return m_errorNote; }

    static constexpr int dialogWidth = 500;

private:
    void refresh();

    HostBook &m_book;
    const AppLocalizations &m_l10n;
    std::optional<QString> m_hostId;
    std::optional<QString> m_error;
    bool m_saving = false;

    TermFieldPicker<QString> *m_hostPicker;
    TermNote *m_noHost;
    TermTextInput *m_repo;
    TermTextInput *m_user;
    TermTextInput *m_token;
    QWidget *m_errorSlot;
    TermNote *m_errorNote;
    TermButton *m_cancel;
    TermButton *m_save;
};

// Opens the add-key dialog; completes with the stored key, or none when cancelled. A click outside
// does not close it. Without a host book or key tool it shows nothing.
QCoro::Task<std::optional<SshKey>> showKeyDialog(QWidget *context, const Services &services);

// Opens the deploy-token dialog; completes when it closes. It holds typed data, so a click
// outside does not close it.
QCoro::Task<> showDeployTokenDialog(QWidget *context, const Services &services);

} // namespace vt

Q_DECLARE_METATYPE(vt::SshKey)
