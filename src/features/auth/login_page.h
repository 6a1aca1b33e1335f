#pragma once

#include <QWidget>

#include <optional>

namespace vt {

class AppLocalizations;
class AuthSession;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;

// The title block of the login page: the greeting and, under it, which account signs in.
class AuthBrand : public QWidget
{
    Q_OBJECT
public:
    explicit AuthBrand(const AppLocalizations &l10n, QWidget *parent = nullptr);
};

// The screen of a signed-out person: one action, the browser sign-in, with why the session ended
// and why the last sign-in failed. Updates in place when the session's sign-in state or end
// reason changes. A sign-in that ends after the page has gone changes nothing. UI thread.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    LoginPage(AuthSession &auth, const AppLocalizations &l10n, QWidget *parent = nullptr);

    // Starts the browser sign-in unless one runs already.
    void signIn();
    // The text of the last sign-in's failure, none at first and while a new one runs.
    const std::optional<QString> &failure() const { return m_failure; }

    TermButton *signInButton() const { return m_signIn; }
    TermButton *cancelButton() const { return m_cancel; }
    TermNote *endedNote() const { return m_ended; }
    TermNote *failureNote() const { return m_failed; }
    // The sign-in address to open by hand, shown while the browser could not be opened.
    QWidget *manualBox() const { return m_manualBox; }
    TermTextInput *addressField() const { return m_address; }
    TermButton *copyButton() const { return m_copy; }

private:
    void refresh();
    void setFailure(std::optional<QString> text);
    void copyAddress();

    AuthSession &m_auth;
    const AppLocalizations &m_l10n;
    std::optional<QString> m_failure;
    TermNote *m_ended;
    QWidget *m_endedBox;
    TermNote *m_failed;
    QWidget *m_failedBox;
    TermButton *m_signIn;
    StyledText *m_waiting;
    QWidget *m_manualBox;
    TermTextInput *m_address;
    TermButton *m_copy;
    TermButton *m_cancel;
};

} // namespace vt
