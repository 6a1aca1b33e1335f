#pragma once
// The two dialogs between an EC2 instance and an SSH session: the connection-info dialog that saves
// an instance as a host, and the security-group picker for this machine's SSH opening.

#include "app/cloud/ec2_book.h"
#include "domain/models/host.h"
#include "domain/models/server_grade.h"
#include "ui/kit/tap_target.h"
#include "ui/kit/term_dialog.h"

#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

class AppLocalizations;
class Services;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;
template<typename T>
class TermFieldPicker;
template<typename T>
class TermSegmented;

// A port typed into a field: the text without surrounding blanks as a decimal number in 1..65535.
std::optional<int> ec2PortValue(const QString &text);

// A small rounded chip that puts a preset text into a field: accent border, fill and text when
// selected, else the plain border and `textSub`. UI thread.
class Ec2Preset : public TapTarget
{
    Q_OBJECT
public:
    Ec2Preset(const QString &text, std::function<void()> action, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
};

// What the host book needs to reach an instance (user, port, key, grade), proposed from the book's
// draft and saved through `Ec2Book::saveHost`; closes with the saved host. A failed save shows its
// text and leaves the dialog open. UI thread.
class Ec2Info : public TermDialog
{
    Q_OBJECT
public:
    Ec2Info(const Services &services, const AppLocalizations &l10n, Ec2Row row, bool connecting,
            QWidget *parent = nullptr);

    TermTextInput *userField() const { return m_user; }
    TermTextInput *portField() const { return m_port; }
    const QList<Ec2Preset *> &presets() const { return m_presets; }
    TermFieldPicker<std::optional<QString>> *keyPicker() const { return m_keyPicker; }
    StyledText *noKeysLine() const { return m_noKeys; }
    TermSegmented<ServerGrade> *gradePicker() const { return m_grade; }
    TermButton *saveButton() const { return m_save; }
    TermButton *cancelButton() const { return m_cancel; }
    TermNote *failureNote() const { return m_failure; }
    bool saving() const { return m_saving; }

private:
    void refresh();
    void save();

    const Services &m_services;
    const AppLocalizations &m_l10n;
    Ec2Row m_row;
    Ec2HostDraft m_draft;
    std::optional<QString> m_keyId;
    ServerGrade m_gradeValue;
    bool m_saving = false;
    TermTextInput *m_user;
    TermTextInput *m_port;
    QList<Ec2Preset *> m_presets;
    TermFieldPicker<std::optional<QString>> *m_keyPicker = nullptr;
    StyledText *m_noKeys = nullptr;
    TermSegmented<ServerGrade> *m_grade;
    TermNote *m_failure;
    TermButton *m_cancel;
    TermButton *m_save;
};

// Shows the connection-info dialog for the row over `context`; the saved host, or none when it was
// cancelled. `connecting` only names the save button.
QCoro::Task<std::optional<Host>> showEc2Info(QWidget *context, const Services &services, Ec2Row row,
                                             bool connecting = false);

// Which of the instance's security groups (id → name) gets this machine's SSH opening; `name`
// names the instance or host. The chosen group id, or none when cancelled.
QCoro::Task<std::optional<QString>> pickSecurityGroup(QWidget *context, QString name, QMap<QString, QString> groups);

} // namespace vt
