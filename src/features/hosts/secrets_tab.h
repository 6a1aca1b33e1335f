#pragma once

#include "domain/models/secret_set.h"
#include "ui/kit/term_dialog.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class SecretBook;
class Services;
class StyledText;
class TermButton;
class TermNote;
class TermTextArea;
class TermTextInput;

// The secret sets of the secret book, one table per set with its keys and whether each is
// filled; sets are created, renamed and deleted, keys added, written, cleared and deleted. A stored
// value is never shown. Rebuilt on every change of the book; works without one (empty state with
// a disabled button). UI thread.
class SecretsTab : public QWidget
{
    Q_OBJECT
public:
    SecretsTab(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    void removeKey(const SecretSet &set, const QString &key);
    void removeSet(const SecretSet &set);

private:
    void rebuild();
    QWidget *setTable(const SecretSet &set);

    const Services &m_services;
    const AppLocalizations &m_l10n;
    QVBoxLayout *m_column;
};

// Creates a set for a Kestrow project and environment, or renames one. Wrong input shows an error
// and keeps what was typed; a failed store shows its reason. UI thread.
class SecretSetDialog : public TermDialog
{
    Q_OBJECT
public:
    SecretSetDialog(SecretBook &book, const AppLocalizations &l10n, std::optional<SecretSet> rename,
                    QWidget *parent = nullptr);

    void save();
    const std::optional<QString> &error() const { return m_error; }
    TermTextInput *projectInput() const { return m_project; }
    TermTextInput *envInput() const { return m_env; }
    TermTextInput *nameInput() const { return m_name; }

private:
    void refresh();

    SecretBook &m_book;
    const AppLocalizations &m_l10n;
    std::optional<SecretSet> m_rename;
    std::optional<QString> m_error;
    bool m_saving = false;
    TermTextInput *m_project = nullptr;
    TermTextInput *m_env = nullptr;
    TermTextInput *m_name;
    QWidget *m_errorSlot;
    TermNote *m_errorNote;
};

// Writes the value of one key of a set (a new key when none is given). The value field always
// starts empty; what is typed is never loaded back, logged or shown outside this dialog, and is
// erased when it goes. Pasted text has its line ends made LF. UI thread.
class SecretValueDialog : public TermDialog
{
    Q_OBJECT
public:
    SecretValueDialog(SecretBook &book, const AppLocalizations &l10n, SecretSet set, std::optional<QString> key,
                      QWidget *parent = nullptr);
    ~SecretValueDialog() override;

    void save();
    void paste();
    void setRevealed(bool revealed);
    bool isRevealed() const { return m_revealed; }
    const QString &value() const { return m_value; }
    const std::optional<QString> &error() const { return m_error; }
    TermTextInput *keyInput() const { return m_keyInput; }
    TermTextInput *hiddenField() const { return m_hidden; }
    TermTextArea *revealedField() const { return m_revealedBox; }
    StyledText *summary() const { return m_summary; }
    TermNote *shortNote() const { return m_shortNote; }
    TermNote *errorNote() const { return m_errorNote; }

    // "\r\n", then any "\r", as "\n".
    static QString normalizedLines(QString text);

private:
    void setValue(const QString &value);
    void refresh();

    SecretBook &m_book;
    const AppLocalizations &m_l10n;
    SecretSet m_set;
    std::optional<QString> m_key;
    QString m_value;
    bool m_revealed = false;
    bool m_saving = false;
    bool m_syncing = false;
    std::optional<QString> m_error;
    TermTextInput *m_keyInput = nullptr;
    TermButton *m_reveal;
    TermTextInput *m_hidden;
    TermTextArea *m_revealedBox;
    StyledText *m_summary;
    QWidget *m_shortSlot;
    TermNote *m_shortNote;
    QWidget *m_errorSlot;
    TermNote *m_errorNote;
};

// Opens the set dialog (creating, or renaming `rename`); completes when it closes.
QCoro::Task<> showSecretSetDialog(QWidget *context, const Services &services,
                                  std::optional<SecretSet> rename = std::nullopt);
// Opens the value dialog for `key` of `set` (adding a key when none); completes when it closes.
QCoro::Task<> showSecretValueDialog(QWidget *context, const Services &services, SecretSet set,
                                    std::optional<QString> key = std::nullopt);

} // namespace vt
