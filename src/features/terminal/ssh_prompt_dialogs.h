#pragma once
// The SSH login questions as modal dialogs over the mounted root view.

#include "app/terminal/ssh_prompts.h"

class QWidget;

namespace vt {

class AppLocalizations;
class RootNavigatorKey;
class TermDialog;

// "user@address", and ":port" unless the port is 22.
QString sshWhere(const Host &host);

// The dialogs, built apart so that views and tests can draw them. Each closes its route with its
// answer: true or false; for the secret dialog a `SecretAnswer` in a QVariant.
TermDialog *buildTrustDialog(const Host &host, const HostKeyInfo &info, const AppLocalizations &l10n);
TermDialog *buildChangedDialog(const Host &host, const KnownHost &known, const HostKeyInfo &info,
                               const AppLocalizations &l10n);
TermDialog *buildMovedDialog(const Host &host, const AppLocalizations &l10n);
TermDialog *buildSecretDialog(const Host &host, SecretKind kind, bool failedBefore,
                              const std::optional<QString> &keyName, const AppLocalizations &l10n);
// The server's questions: its instruction, then a field for each prompt (hidden unless the server
// lets the answer show); closes with a QStringList of the answers.
TermDialog *buildQuestionsDialog(const Host &host, const SshQuestions &questions, const AppLocalizations &l10n);

// Every question is a dialog that only its buttons close. With no root view mounted each answers
// at once as declined (false, or none). UI thread.
class DialogSshPrompts final : public SshPrompts
{
public:
    explicit DialogSshPrompts(RootNavigatorKey &navigator)
        : navigator(navigator)
    {
    }

    QCoro::Task<std::optional<bool>> trustHostKey(Host host, HostKeyInfo info) override;
    QCoro::Task<> hostKeyChanged(Host host, KnownHost known, HostKeyInfo info) override;
    QCoro::Task<std::optional<bool>> confirmMovedPassword(Host host) override;
    QCoro::Task<std::optional<SecretAnswer>> askSecret(Host host, SecretKind kind, bool failedBefore,
                                                       std::optional<QString> keyName) override;
    QCoro::Task<std::optional<QStringList>> answerQuestions(Host host, SshQuestions questions) override;

    RootNavigatorKey &navigator;

private:
    QWidget *view() const;
};

} // namespace vt

Q_DECLARE_METATYPE(vt::SecretAnswer)
