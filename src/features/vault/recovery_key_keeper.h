#pragma once

#include "domain/models/recovery_key.h"

#include <QDate>
#include <QWidget>

#include <functional>

namespace vt {

class AppLocalizations;
class RecoveryKeyBox;
class TermButton;
class TermNote;
class WindowControls;

// The recovery file as saved and printed: nine lines ending in a line feed, with the account's
// e-mail, the day it was made (local "yyyy-MM-dd") and the dashed key.
QString recoveryFileFor(const AppLocalizations &l10n, const QString &accountEmail, const RecoveryKey &key,
                        QDate today = QDate::currentDate());

struct RecoveryKeyKeeperOptions {
    QString accountEmail;               // written into the recovery file; may be empty
    WindowControls *controls = nullptr; // prints; absent: the print button is disabled
    std::function<void()> onKept;       // after each save, print or copy that succeeded
};

// Where a person keeps a recovery key: the key in full, and three ways to keep it — a file (0600,
// written through a temporary file and a rename), the runner's print panel, the clipboard (marked
// secret for clipboard managers). Each success shows its done message (the latest replaces the
// earlier; its place is kept before the first, so nothing below moves) and calls `onKept`; a
// cancelled or failed one shows nothing and counts for nothing. The key is written nowhere else
// and never logged. Owned by the screen that shows it. UI thread.
class RecoveryKeyKeeper : public QWidget
{
    Q_OBJECT
public:
    using Options = RecoveryKeyKeeperOptions;

    RecoveryKeyKeeper(const RecoveryKey &key, const AppLocalizations &l10n, Options options, QWidget *parent = nullptr);

    void save();
    void print();
    void copy();

    // The latest done message; empty before the first success.
    QString doneMessage() const;

private:
    void done(const QString &message);

    RecoveryKey m_key;
    const AppLocalizations &m_l10n;
    Options m_options;
    TermNote *m_note;
};

} // namespace vt
