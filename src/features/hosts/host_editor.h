#pragma once

#include "domain/models/host.h"
#include "domain/rules/host_rules.h"
#include "ui/kit/term_dialog.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class FlowLayout;
class HostBook;
class KeyPicker;
class PasswordField;
class Services;
class StyledText;
class TagChip;
class TermButton;
class TermCheckLine;
class TermNote;
class TermTextArea;
class TermTextInput;
template<typename T>
class TermFieldPicker;
template<typename T>
class TermSegmented;

// The tags of a host as removable chips followed by a borderless field (at most 31 characters)
// that adds a tag on Enter, "," or " "; under it, while the field has the focus, up to 8 known
// tags that start with what is typed. It never changes the lists it was given: every change hands
// the whole new list to `onChanged`, and the owner passes it back with `setTags`. UI thread.
class TagInput : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxTags = 20;
    static constexpr int maxSuggestions = 8;

    TagInput(const AppLocalizations &l10n, QStringList tags, QStringList known,
             std::function<void(const QStringList &)> onChanged, QWidget *parent = nullptr);

    void setTags(const QStringList &tags, const QStringList &known);
    const QStringList &tags() const { return m_tags; }
    QLineEdit *field() const { return m_field; }
    // The suggestions as they would show while the field has the focus.
    QStringList suggestions() const;
    QList<TagChip *> suggestionChips() const;
    StyledText *limitLine() const { return m_limit; }
    // Adds the normalised `text` (see `normalizeTag`) unless it is none, a tag already chosen
    // (letter case ignored) or the 21st; always empties the field.
    void add(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    void refreshSuggestions();
    void onEdited(const QString &text);

    const AppLocalizations &m_l10n;
    QStringList m_tags;
    QStringList m_known;
    std::function<void(const QStringList &)> m_onChanged;
    QWidget *m_box;
    FlowLayout *m_flow;
    QLineEdit *m_field;
    QWidget *m_suggestBox;
    FlowLayout *m_suggestFlow;
    StyledText *m_limit;
    QList<TagChip *> m_chips;
    QList<TagChip *> m_suggestChips;
};

// The form that creates a host or changes a saved one. It keeps what is typed until "저장": the
// draft is validated, the flagged fields are marked (and cleared as they are put right), and a
// valid draft is stored through the host book; the dialog then closes with it. A failed store
// ends the busy state and shows its reason; everything typed stays. Stored passwords are never
// shown. Follows the host book's changes. UI thread.
class HostEditor : public TermDialog
{
    Q_OBJECT
public:
    HostEditor(HostBook &book, const Services &services, const AppLocalizations &l10n, std::optional<Host> host,
               std::optional<QString> groupId, QWidget *parent = nullptr);
    ~HostEditor() override;

    // The host that "저장" would store now.
    Host draft() const;
    const QList<HostFieldError> &flagged() const { return m_flagged; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &failure() const { return m_failure; }
    // True when an edited host's address or port text differs from the stored one.
    bool addressChanged() const;
    void save();

    TermTextInput *nameInput() const { return m_name; }
    TermTextInput *addressInput() const { return m_address; }
    TermTextInput *portInput() const { return m_port; }
    TermTextInput *userInput() const { return m_user; }
    TermTextInput *aiUserInput() const { return m_aiUser; }
    TermTextArea *memoBox() const { return m_memo; }
    PasswordField *passwordField() const { return m_password; }
    PasswordField *aiPasswordField() const { return m_aiPassword; }
    TagInput *tagInput() const { return m_tags; }
    KeyPicker *keyPicker() const { return m_keyPicker; }
    TermNote *movedNote() const { return m_movedNote; }
    TermNote *errorNote() const { return m_errorNote; }
    TermButton *saveButton() const { return m_saveButton; }

    // Choices as the segments and pickers make them.
    void chooseAuth(HostAuth auth);
    void chooseAiAuth(HostAuth auth);
    void chooseGrade(ServerGrade grade);
    void chooseGroup(const std::optional<QString> &groupId);
    void chooseKey(const std::optional<QString> &keyId);
    void chooseAiKey(const std::optional<QString> &keyId);
    void setSavePassword(bool on);

    static constexpr int dialogWidth = 560;

private:
    void refresh();
    QStringList knownTags() const;

    HostBook &m_book;
    const Services &m_services;
    const AppLocalizations &m_l10n;
    std::optional<Host> m_host;
    QString m_id;

    HostAuth m_auth = HostAuth::password;
    std::optional<QString> m_keyId;
    ServerGrade m_grade = ServerGrade::production;
    std::optional<QString> m_groupId;
    QStringList m_tagList;
    HostAuth m_aiAuth = HostAuth::key;
    std::optional<QString> m_aiKeyId;
    bool m_savePassword = false;
    QList<HostFieldError> m_flagged;
    bool m_busy = false;
    std::optional<QString> m_failure;

    TermTextInput *m_name;
    TermTextInput *m_address;
    TermTextInput *m_port;
    TermTextInput *m_user;
    TermSegmented<HostAuth> *m_authChoice;
    KeyPicker *m_keyPicker;
    QWidget *m_passwordPart;
    TermCheckLine *m_saveLine;
    PasswordField *m_password;
    StyledText *m_askLine;
    TermSegmented<ServerGrade> *m_gradeChoice;
    StyledText *m_gradeHint;
    TermFieldPicker<std::optional<QString>> *m_groupPicker;
    TagInput *m_tags;
    TermTextInput *m_aiUser;
    QWidget *m_aiPart;
    TermSegmented<HostAuth> *m_aiAuthChoice;
    KeyPicker *m_aiKeyPicker;
    PasswordField *m_aiPassword;
    TermTextArea *m_memo;
    TermNote *m_movedNote;
    TermNote *m_errorNote;
    TermNote *m_failureNote;
    QWidget *m_movedSlot;
    QWidget *m_errorSlot;
    QWidget *m_failureSlot;
    TermButton *m_cancelButton;
    TermButton *m_saveButton;
};

// Opens the editor over `context` (a host to edit, else a new host, optionally in `groupId`) and
// completes with the stored host, or none when it was cancelled. A click outside does not close it.
// Without a host book it shows nothing.
QCoro::Task<std::optional<Host>> showHostEditor(QWidget *context, const Services &services,
                                                std::optional<Host> host = std::nullopt,
                                                std::optional<QString> groupId = std::nullopt);

} // namespace vt

Q_DECLARE_METATYPE(vt::Host)
