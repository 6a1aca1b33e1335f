#pragma once

#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class Services;
class StyledText;
class TermButton;
class TermTextInput;
class WorkBoard;

// The details of one work request, where the person approves it for a chosen number of minutes,
// rejects it with a reason, extends it, declines an ask for more time or ends it. It looks the
// request up at every rebuild and rebuilds whenever the board changes, so it always shows the
// board's present state; without the request it shows nothing. Shown by `showWorkRequestDialog`.
// UI thread.
class WorkRequestDialog : public TermDialog
{
    Q_OBJECT
public:
    WorkRequestDialog(WorkBoard &board, const Services &services, const AppLocalizations &l10n, QString requestId,
                      QWidget *parent = nullptr);

    // The minutes offered to a pending request: 10, 20, 30, 60, 120 and the asked ones, ascending.
    static QList<int> minuteChoices(int asked);

    StyledText *stateChip() const { return m_chip; }
    // The minutes approving would grant: the picked ones, else the asked ones.
    std::optional<int> selectedMinutes() const;
    void pick(int minutes);
    TermTextInput *reasonField() const { return m_reason; }

private:
    void rebuild();
    void addRow(const QString &label, QWidget *value);
    void addTextRow(const QString &label, const QString &text, bool mono = false);
    TermButton *action(const QString &name, const QString &label, TermButtonKind kind, std::function<void()> fn);

    QPointer<WorkBoard> m_board;
    const Services &m_services;
    const AppLocalizations &m_l10n;
    QString m_id;
    std::optional<int> m_picked;
    StyledText *m_chip;
    QVBoxLayout *m_rows;
    TermTextInput *m_reason;
};

// Opens the dialog of request `requestId` over `context`'s window with the provided work board and
// host book, and completes when it closes. Without a work board it shows nothing.
QCoro::Task<> showWorkRequestDialog(QWidget *context, const Services &services, QString requestId);

} // namespace vt
