#pragma once
// The Cloudflare half of the accounts tab: the linked accounts, one account's status page, and the
// eight-step guide to making and pasting an API token. The views hold no state of their own: the
// accounts tab (`AccountsTab`) keeps which page shows, the guide's step, the typed token and the
// chosen account.

#include "domain/models/cloudflare.h"
#include "ui/kit/coalesced_call.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class CloudflareConnection;
class RichLine;
class Services;
class StyledText;
class TermButton;
class TermTextInput;

using CfGo = std::function<void(int step)>;
using CfPick = std::function<void(const QString &accountId)>;

inline constexpr int cfGuideSteps = 8;

// The title of guide step 0..7.
QString cfStepTitle(const AppLocalizations &l10n, int step);
// How many of the seven permissions the check grants.
int cfGrantedCount(const CfCheck &check);
// Checks a typed token and links it when the check is usable; the link's id, or none.
QCoro::Task<std::optional<QString>> cfCheckAndLink(CloudflareConnection *connection, QString token,
                                                   std::optional<QString> chosen);

// A tick in the success colour before a catalogue line.
class CfChecked : public QWidget
{
    Q_OBJECT
public:
    explicit CfChecked(RichLine *line, QWidget *parent = nullptr);
};

// A row of boxes drawn like the fields of Cloudflare's token form: at least 120 wide with a
// chevron, or at least 240 wide without one when wide.
class CfFields : public QWidget
{
    Q_OBJECT
public:
    CfFields(QStringList texts, bool wide = false, QWidget *parent = nullptr);
    const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
};

// The masked token field and "확인". The text lives with the accounts tab, so the field survives
// rebuilds.
class CfTokenInput : public QWidget
{
    Q_OBJECT
public:
    CfTokenInput(const Services &services, const AppLocalizations &l10n, QString *token, std::function<void()> check,
                 QWidget *parent = nullptr);
    TermTextInput *field() const { return m_field; }
    TermButton *checkButton() const { return m_check; }

private:
    void refresh();

    const Services &m_services;
    QString *m_token;
    std::function<void()> m_onCheck;
    TermTextInput *m_field;
    TermButton *m_check;
};

// What the last check or failure means, with the guide step that fixes it; on the guide's last
// step also the choice among several accounts.
class CfProblems : public QWidget
{
    Q_OBJECT
public:
    CfProblems(const Services &services, const AppLocalizations &l10n, CfGo go,
               std::optional<QString> chosen = std::nullopt, CfPick pick = {}, QWidget *parent = nullptr);
    // The note's text as shown (markers removed), empty when there is nothing to explain.
    QString text() const;
    // The step the note sends to, or none.
    std::optional<int> step() const { return m_step; }
    TermButton *stepButton() const { return m_stepButton; }

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    CfGo m_go;
    std::optional<QString> m_chosen;
    CfPick m_pick;
    QVBoxLayout *m_column;
    RichLine *m_line = nullptr;
    std::optional<int> m_step;
    TermButton *m_stepButton = nullptr;
};

// The linked accounts as cards, with "+ Cloudflare 계정 추가".
class CfAccountSection : public QWidget
{
    Q_OBJECT
public:
    CfAccountSection(const Services &services, const AppLocalizations &l10n, std::function<void(QString)> open,
                     std::function<void()> add, QWidget *parent = nullptr);
    TermButton *addButton() const { return m_add; }
    // One card per link, in the connection's order.
    QList<QWidget *> cards() const;

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    std::function<void(QString)> m_open;
    std::function<void()> m_onAdd;
    QVBoxLayout *m_column;
    TermButton *m_add = nullptr;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
};

// The page of one linked account.
class CfStatus : public QWidget
{
    Q_OBJECT
public:
    CfStatus(const Services &services, const AppLocalizations &l10n, QString linkId, CfGo go,
             std::function<void()> back, QWidget *parent = nullptr);

    TermButton *recheckButton() const { return m_recheck; }
    TermButton *tunnelButton() const { return m_makeTunnel; }
    TermButton *removeButton() const { return m_remove; }
    StyledText *actionLine() const { return m_actionLine; }
    CfProblems *problems() const { return m_problems; }
    // "mark label use" per permission line, in the shown order.
    QStringList permissionLines() const { return m_permLines; }
    void rename();
    void remove();

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    QString m_id;
    CfGo m_go;
    std::function<void()> m_back;
    QVBoxLayout *m_column;
    TermButton *m_recheck = nullptr;
    TermButton *m_makeTunnel = nullptr;
    TermButton *m_remove = nullptr;
    StyledText *m_actionLine = nullptr;
    CfProblems *m_problems = nullptr;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    QStringList m_permLines;
};

// The token guide at one step.
class CfGuide : public QWidget
{
    Q_OBJECT
public:
    CfGuide(const Services &services, const AppLocalizations &l10n, int step, CfGo go, QString *token,
            std::function<void()> check, std::optional<QString> chosen, CfPick pick, std::function<void()> back,
            QWidget *parent = nullptr);

    int step() const { return m_step; }
    TermButton *nextButton() const { return m_next; }
    TermButton *prevButton() const { return m_prev; }
    QWidget *pasteLink() const { return m_paste; }
    CfTokenInput *tokenInput() const { return m_token; }
    CfProblems *problems() const { return m_problems; }
    // The body's catalogue lines, markers removed.
    QStringList lines() const;

private:
    TermButton *m_next = nullptr;
    TermButton *m_prev = nullptr;
    QWidget *m_paste = nullptr;
    CfTokenInput *m_token = nullptr;
    CfProblems *m_problems = nullptr;
    int m_step;
};

} // namespace vt
