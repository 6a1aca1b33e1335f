#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class AppSettings;
class McpHub;
class Services;
class StyledText;
class TermButton;
class TermNote;
class TermTextArea;

// The AI client a setup guide is shown for.
enum class GuideClient { code, desktop };

// The line or configuration a client is set up with to start the helper at `helperPath`. The
// command line keeps the path in double quotes unless it holds a character the shell would still
// expand there; such a path is single-quoted, so a pasted line never expands anything.
QString guideSnippet(GuideClient client, const QString &helperPath);

// A snippet in a sunken box, monospaced and selectable, with its copy button ("복사", or
// "복사했어요." while it is the copied text). UI thread.
class Snippet : public QWidget
{
    Q_OBJECT
public:
    Snippet(const QString &text, bool copied, std::function<void()> onCopy, const AppLocalizations &l10n,
            QWidget *parent = nullptr);
    QLabel *textView() const { return m_text; }
    TermButton *copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_text;
    TermButton *m_copy;
};

// How to connect Claude Code or Claude desktop: the command or snippet with this machine's
// helper path, the steps and the transport's start error. Rebuilt when the hub changes. UI thread.
class GuideTab : public QWidget
{
    Q_OBJECT
public:
    GuideTab(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    GuideClient client() const { return m_client; }
    void setClient(GuideClient client);
    // The shown snippet's box, null while the helper path is unknown.
    Snippet *snippet() const { return m_snippet; }
    static constexpr int maxWidth = 760;

private:
    void rebuild();
    void copy(const QString &text);

    McpHub *m_hub;
    const AppLocalizations &m_l10n;
    GuideClient m_client = GuideClient::code;
    std::optional<QString> m_copied;
    std::optional<QString> m_shownPath;
    std::optional<QString> m_shownError;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    Snippet *m_snippet = nullptr;
};

// What agents may do by grade (read only), this machine's grade and the default work minutes.
// Rebuilt whenever the settings change. UI thread.
class PermissionsTab : public QWidget
{
    Q_OBJECT
public:
    PermissionsTab(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);
    // The minute choices for a stored default: 10, 20, 30, 60, 120 and the default, ascending.
    static QList<int> minuteChoices(int current);
    static constexpr int maxWidth = 820;

private:
    void rebuild();

    AppSettings *m_settings;
    const AppLocalizations &m_l10n;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
};

// The operating rules agents read first: edited here, saved into the synchronised AI policy.
// UI thread.
class RulesTab : public QWidget
{
    Q_OBJECT
public:
    RulesTab(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    TermTextArea *editor() const { return m_editor; }
    StyledText *status() const { return m_status; }
    TermButton *resetButton() const { return m_reset; }
    TermButton *saveButton() const { return m_save; }
    bool saved() const { return m_saved; }
    void save();
    static constexpr int maxWidth = 820;

private:
    void refresh();
    QString storedOrDefault() const;

    AppSettings *m_settings;
    const AppLocalizations &m_l10n;
    TermTextArea *m_editor = nullptr;
    StyledText *m_status = nullptr;
    TermButton *m_reset = nullptr;
    TermButton *m_save = nullptr;
    bool m_saved = false;
};

} // namespace vt
