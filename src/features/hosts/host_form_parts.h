#pragma once
// Pieces shared by the forms of the hosts area: the scrolling body of a tall dialog, a labelled
// field row, the stored-password field, the key picker and the text of a failed save.

#include "domain/models/server_grade.h"
#include "ui/kit/column.h"
#include "ui/kit/dialog_route.h"

#include <QLoggingCategory>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace vt {

class AppLocalizations;
class HostBook;
class StyledText;
class TermButton;
class TermNote;
class TermTextInput;
template<typename T>
class TermFieldPicker;
template<typename T>
class TermSegmented;

// The body of a dialog (or a page's tab) whose form may be taller than its place: as tall as the
// form while there is room, scrolling once the place holds it shorter. The form gets its height at
// the viewport's width, at least the viewport's height. UI thread.
class FormScroll : public QScrollArea
{
    Q_OBJECT
public:
    FormScroll(QWidget *form, int formWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void placeForm();

    int m_formWidth;
};

// A column with no margins and no spacing.
QVBoxLayout *formColumn(QWidget *widget);

// A form row: the label above `field`, and when given, a muted hint line under it.
QWidget *formRow(const QString &label, QWidget *field, QWidget *parent, const QString &hint = {});

// `field` at its own width at the left of a box as wide as the row (a segmented control).
QWidget *leftAligned(QWidget *field);

// The three grades, production first, for a form that sets one grade.
TermSegmented<ServerGrade> *gradeSegments(const AppLocalizations &l10n, ServerGrade value,
                                          std::function<void(const ServerGrade &)> onChanged);

// Holds `note` with 12 of space above it; hide the slot to hide both.
QWidget *noteSlot(QWidget *note, QWidget *parent);

// A square icon button with the trash icon in the danger colour; the tooltip names the action.
QWidget *dangerIconButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent);

// A row for a `KestrowTable` (head or body) that takes the table's whole width: the table aligns
// its rows left at their preferred width, so this one prefers to be as wide as it may.
QWidget *tableRow(QWidget *parent = nullptr);
// The cells of a table row side by side, `spacing` apart.
QHBoxLayout *tableLine(QWidget *row, int spacing = 12);

// A table's head cell: size 12, medium, muted, one line.
StyledText *headCell(const QString &text, QWidget *parent);

// A dialog's description at the top of its content (the dialog frame puts its own body after the
// content).
StyledText *dialogBody(const QString &text, QWidget *parent);

// A line of muted text that wraps.
StyledText *hintLine(const QString &text, QWidget *parent);

// A password that may already be stored: while kept, a box of bullets and "바꾸기"; else an empty
// hidden input. The stored value itself never reaches it. UI thread.
class PasswordField : public QWidget
{
    Q_OBJECT
public:
    PasswordField(const AppLocalizations &l10n, std::function<void()> onChange, QWidget *parent = nullptr);

    // Shows the stored box (true) or the input (false).
    void setKeep(bool keep);
    bool keeps() const { return m_keep; }
    TermTextInput *input() const { return m_input; }
    TermButton *changeButton() const { return m_change; }
    QString text() const;
    // Erases what was typed.
    void wipe();

private:
    bool m_keep = false;
    QWidget *m_stored;
    TermButton *m_change;
    TermTextInput *m_input;
};

// The key of a host or its AI account: a picker over the book's keys (tokens included), first "no
// key", or, with no key in the book, the line that asks for one (in the error colour while the
// key is flagged). A key the book lacks reads as no key. UI thread.
class KeyPicker : public QWidget
{
    Q_OBJECT
public:
    KeyPicker(const HostBook &book, const AppLocalizations &l10n,
              std::function<void(const std::optional<QString> &)> onChanged, QWidget *parent = nullptr);

    void refresh(const std::optional<QString> &keyId, bool error);
    TermFieldPicker<std::optional<QString>> *picker() const { return m_picker; }
    StyledText *noKeysLine() const { return m_noKeys; }

private:
    const HostBook &m_book;
    const AppLocalizations &m_l10n;
    TermFieldPicker<std::optional<QString>> *m_picker;
    StyledText *m_noKeys;
};

// The task `start` gives, with a refusal thrown at the call (the item sync refuses at once while
// it is stopped) turned into the task's failure, so one handler sees every failure.
QCoro::Task<> startedTask(std::function<QCoro::Task<>()> start);



// Asks `confirmation` over `context`; only on yes runs `act` (a store change), logging its failure
// under `category` with `prefix`. Nothing happens once `context` is gone.
void confirmThen(QWidget *context, Confirmation confirmation, std::function<QCoro::Task<>()> act,
                 const QLoggingCategory &category, QString prefix);

// What a failed save of the host book shows: the refusal's own words while the vault is closed
// ("보관함이 열리지 않았다"), a file's failure in its own words, else the failure text of the
// account service.
QString storeFailureText(const AppLocalizations &l10n, std::exception_ptr failure);

} // namespace vt
