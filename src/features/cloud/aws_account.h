#pragma once
// The AWS half of the accounts tab: the linked accounts, one account's status page, the four-step
// guide that ends in pasting an access key pair, the note that explains a failed check, the region
// picker and the profile picker. The views keep nothing of their own but the picker's choice and
// the copy button's state: the accounts tab owns which view shows, the guide's step and the typed
// keys; the views read and change accounts only through `AwsAccounts` and redraw on its changes.

#include "domain/models/aws.h"
#include "features/cloud/ec2_dialogs.h"
#include "ui/kit/coalesced_call.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Services;
class StyledText;
class TermNote;
class TermTextInput;
class TextLink;

using AwsGo = std::function<void(int step)>;

inline constexpr int awsGuideSteps = 4;

// The inline IAM policy of guide step 2, exactly as it is pasted into the console (548 characters,
// no newline at the end).
QString awsIamPolicy();
// The title of guide step 0..3.
QString awsStepTitle(const AppLocalizations &l10n, int step);
// How many of the six permissions the check grants.
int awsGrantedCount(const AwsCheck &check);
// The regions the picker offers: the check's regions and the chosen ones, or without a check the
// known regions and the chosen ones; sorted as text, each once.
QStringList awsRegionChoices(const std::optional<AwsCheck> &check, const QStringList &chosen);

namespace awsviews {

// A small rounded label. Selected with an action: the preset chip's accent look; selected without
// one: plain border, normal text; not selected: plain border, muted text.
class Pill : public Ec2Preset
{
    Q_OBJECT
public:
    Pill(const QString &label, bool selected, std::function<void()> action = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool m_tappable;
};

// A bordered, rounded row whose items wrap over as many lines as they need, with a chevron at its
// right end; the whole row takes the tap.
class AccountRow : public TapTarget
{
    Q_OBJECT
public:
    AccountRow(std::function<void()> tap, const QList<QWidget *> &items, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// "정책 복사": puts the policy on the clipboard, then reads "복사했어요" for as long as it lives.
class CopyPolicy : public TermButton
{
    Q_OBJECT
public:
    CopyPolicy(const AppLocalizations &l10n, QWidget *parent = nullptr);
    bool copied() const { return m_copied; }

private:
    bool m_copied = false;
};

// The access key id field, the masked secret field and "확인". The texts live with the accounts
// tab, so they survive moving between steps.
class KeyInput : public QWidget
{
    Q_OBJECT
public:
    KeyInput(const Services &services, const AppLocalizations &l10n, QString *keyId, QString *secret,
             std::function<void()> check, QWidget *parent = nullptr);
    TermTextInput *keyIdField() const { return m_keyId; }
    TermTextInput *secretField() const { return m_secret; }
    TermButton *checkButton() const { return m_check; }

private:
    bool ready() const;
    void refresh();

    const Services &m_services;
    QString *m_keyIdText;
    QString *m_secretText;
    std::function<void()> m_onCheck;
    TermTextInput *m_keyId;
    TermTextInput *m_secret;
    TermButton *m_check;
};

// The dialog "EC2 목록에 넣을 리전": one pill per choice; a tap adds the region or takes it out.
class RegionPicker : public TermDialog
{
    Q_OBJECT
public:
    RegionPicker(const AppLocalizations &l10n, const QStringList &choices, const QStringList &chosen,
                 const std::map<QString, std::optional<int>> &counts, QWidget *parent = nullptr);
    // The chosen regions in the order they were chosen.
    const QStringList &chosen() const { return m_chosen; }
    QList<Pill *> pills() const { return m_pills; }
    TermButton *saveButton() const { return m_save; }

private:
    void toggle(const QString &region);

    QStringList m_chosen;
    QList<Pill *> m_pills;
    TermButton *m_save;
};

} // namespace awsviews

// Why the last check of an account (or, without an item id, of the key being linked) did not
// work, as at most one error note, and the guide step that fixes a missing permission.
class AwsProblems : public QWidget
{
    Q_OBJECT
public:
    AwsProblems(const Services &services, const AppLocalizations &l10n, AwsGo go, std::optional<QString> itemId,
                QWidget *parent = nullptr);
    // The note's text, empty when none shows.
    QString text() const;
    TextLink *stepLink() const { return m_stepLink; }

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    AwsGo m_go;
    std::optional<QString> m_id;
    QVBoxLayout *m_column;
    TermNote *m_note = nullptr;
    TextLink *m_stepLink = nullptr;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
};

// "AWS 계정": the linked accounts, with the import from ~/.aws and "+ AWS 계정 추가".
class AwsAccountSection : public QWidget
{
    Q_OBJECT
public:
    AwsAccountSection(const Services &services, const AppLocalizations &l10n, std::function<void(QString)> open,
                      std::function<void()> add, std::function<void()> import, QWidget *parent = nullptr);
    TermButton *addButton() const { return m_add; }
    TermButton *importButton() const { return m_import; }
    // One row per linked account, in the service's order.
    QList<awsviews::AccountRow *> rows() const;
    // The texts of one row's items, in order.
    static QStringList itemTexts(const awsviews::AccountRow *row);

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    std::function<void(QString)> m_open;
    std::function<void()> m_onAdd;
    std::function<void()> m_onImport;
    QVBoxLayout *m_column;
    TermButton *m_add = nullptr;
    TermButton *m_import = nullptr;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
};

// The page of one linked account: key, account id, user, regions, the six permissions, rename,
// region choice and removal. Shows only the back link once the account is gone.
class AwsStatus : public QWidget
{
    Q_OBJECT
public:
    AwsStatus(const Services &services, const AppLocalizations &l10n, QString itemId, AwsGo go,
              std::function<void()> back, QWidget *parent = nullptr);

    TermButton *recheckButton() const { return m_recheck; }
    TermButton *removeButton() const { return m_remove; }
    AwsProblems *problems() const { return m_problems; }
    StyledText *titleText() const { return m_title; }
    // "mark action description" per permission line, in the shown order.
    const QStringList &permissionLines() const { return m_permLines; }
    // The labels of the region pills, in order.
    QStringList regionLabels() const;
    void rename();
    void remove();
    void pickRegions();

private:
    void rebuild();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    QString m_id;
    AwsGo m_go;
    std::function<void()> m_back;
    QVBoxLayout *m_column;
    TermButton *m_recheck = nullptr;
    TermButton *m_remove = nullptr;
    AwsProblems *m_problems = nullptr;
    StyledText *m_title = nullptr;
    QWidget *m_regions = nullptr;
    QStringList m_permLines;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
};

// The key guide at one step.
class AwsGuide : public QWidget
{
    Q_OBJECT
public:
    AwsGuide(const Services &services, const AppLocalizations &l10n, int step, AwsGo go, QString *keyId,
             QString *secret, std::function<void()> check, std::function<void()> back, QWidget *parent = nullptr);

    int step() const { return m_step; }
    TermButton *nextButton() const { return m_next; }
    TermButton *prevButton() const { return m_prev; }
    QWidget *pasteLink() const { return m_paste; }
    awsviews::KeyInput *keyInput() const { return m_keys; }
    awsviews::CopyPolicy *copyButton() const { return m_copy; }
    AwsProblems *problems() const { return m_problems; }

private:
    int m_step;
    TermButton *m_next = nullptr;
    TermButton *m_prev = nullptr;
    QWidget *m_paste = nullptr;
    awsviews::KeyInput *m_keys = nullptr;
    awsviews::CopyPolicy *m_copy = nullptr;
    AwsProblems *m_problems = nullptr;
};

// Lets the person pick one of the profiles of the AWS credentials files; only a profile with long-
// lived keys can be chosen. None when cancelled or dismissed.
QCoro::Task<std::optional<AwsProfile>> pickAwsProfile(QWidget *context, std::vector<AwsProfile> profiles);

// The region picker over `context`: the chosen regions, none when cancelled or dismissed.
QCoro::Task<std::optional<QStringList>> pickAwsRegions(QWidget *context, QStringList choices, QStringList chosen,
                                                       std::map<QString, std::optional<int>> counts);

} // namespace vt
