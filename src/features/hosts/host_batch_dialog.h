#pragma once

#include "domain/models/host.h"
#include "ui/kit/term_dialog.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

class AppLocalizations;
class HostBook;
class Services;
class StyledText;
class TermButton;
class TermTextInput;
template<typename T>
class TermFieldPicker;
template<typename T>
class TermSegmented;

// What a batch does to the login: leave it, switch to a key, switch to a password.
enum class BatchAuthPick { keep, key, password };

// The fields of a batch change, each starting at "leave as is".
struct HostBatchDraft {
    // Reserved group choices; a group id is a UUID and never starts with a control character.
    static inline const QString keepGroup = QStringLiteral("\x01keep");
    static inline const QString noGroup = QStringLiteral("\x01none");

    QString portText;
    BatchAuthPick auth = BatchAuthPick::keep;
    std::optional<QString> keyId;
    QString password; // as typed, not trimmed
    std::optional<ServerGrade> grade;
    QString group = keepGroup;

    // The trimmed text as a port: none when empty, an error when not 1..65535.
    bool portInvalid() const;
    // None while invalid or while nothing would change.
    std::optional<HostBatch> batch() const;
};

// "a · b · c · d · 외 n대" for more than four names, else all of them joined by " · ".
QString batchNamesLine(const QStringList &names, const AppLocalizations &l10n);

// Port, login, grade and (optionally) group for several hosts at once; every field starts at
// "그대로" and only what is changed goes into the result. Follows the host book's keys and groups
// while open. UI thread.
class HostBatchDialog : public TermDialog
{
    Q_OBJECT
public:
    HostBatchDialog(const Services &services, const AppLocalizations &l10n, const QString &title,
                    const QString &applyLabel, const QString &note, const QStringList &names,
                    std::optional<QString> keyHelp, bool withGroup, QWidget *parent = nullptr);
    ~HostBatchDialog() override;

    const HostBatchDraft &draft() const { return m_draft; }
    StyledText *namesText() const { return m_names; }
    TermTextInput *portInput() const { return m_port; }
    TermSegmented<BatchAuthPick> *authControl() const { return m_authPick; }
    TermFieldPicker<std::optional<QString>> *keyPicker() const { return m_keyPicker; }
    StyledText *noKeysText() const { return m_noKeys; }
    TermTextInput *passwordInput() const { return m_password; }
    TermSegmented<std::optional<ServerGrade>> *gradeControl() const { return m_grade; }
    TermFieldPicker<QString> *groupPicker() const { return m_groupPicker; }
    TermButton *applyButton() const { return m_apply; }

    void apply();

private:
    void refresh();
    void refreshChoices();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    HostBatchDraft m_draft;
    StyledText *m_names;
    TermTextInput *m_port;
    TermSegmented<BatchAuthPick> *m_authPick;
    QWidget *m_keySlot;
    TermFieldPicker<std::optional<QString>> *m_keyPicker;
    StyledText *m_noKeys;
    QWidget *m_passwordSlot;
    TermTextInput *m_password;
    TermSegmented<std::optional<ServerGrade>> *m_grade;
    TermFieldPicker<QString> *m_groupPicker = nullptr;
    TermButton *m_apply;
};

// Shows the batch dialog over `context`; none when it was cancelled or dismissed.
QCoro::Task<std::optional<HostBatch>> showHostBatch(QWidget *context, const Services &services, QString title,
                                                    QString applyLabel, QString note, QStringList names,
                                                    std::optional<QString> keyHelp = std::nullopt,
                                                    bool withGroup = true);

} // namespace vt

Q_DECLARE_METATYPE(vt::HostBatch)
