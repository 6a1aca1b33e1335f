#pragma once

#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <exception>

namespace vt {

class NoteSlot;
class StyledText;
class TermButton;
class TermNote;
class VaultSession;
template<typename T>
class TermSegmented;

// A byte count as a short text: "0B", "1.5KB", "1MB", "1024TB".
QString formatBytes(std::int64_t bytes);

// The bar of recorded output against its limit: 200 by 8, filled to `fraction` (0..1).
class UsageBar : public QWidget
{
    Q_OBJECT
public:
    explicit UsageBar(QWidget *parent = nullptr);
    void setFraction(qreal fraction);
    qreal fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_fraction = 0;
};

// The vault's settings: the warning about the recovery key, the way to replace it, how long the
// service keeps work logs and recorded output (asking before shortening) and how much output it
// keeps against its limit. Follows `VaultSession` in place; refreshes the record when first shown.
// UI thread.
class VaultSettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 560;

    explicit VaultSettingsPage(const ShellContext &context, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    TermButton *changeKeyButton() const { return m_changeKey; }
    TermButton *retryButton() const { return m_retry; }
    TermSegmented<std::int64_t> *retentionControl() const { return m_retention; }
    UsageBar *usageBar() const { return m_bar; }
    StyledText *usageText() const { return m_usageText; }
    QWidget *usageGroup() const { return m_usage; }
    TermNote *doneNote() const { return m_done; }

    // What a choice of the retention control does.
    void chooseRetention(std::int64_t days);
    void refreshRecord();

private:
    void refresh();
    void setRetention(std::int64_t days);

    const ShellContext &m_context;
    VaultSession &m_vault;
    bool m_recorder;
    bool m_busy = false;
    QString m_doneText;
    std::exception_ptr m_failure;
    TermNote *m_done;
    NoteSlot *m_failureSlot;
    TermButton *m_changeKey;
    QWidget *m_noRecord;
    TermButton *m_retry;
    QWidget *m_recordPart;
    TermSegmented<std::int64_t> *m_retention;
    QWidget *m_usage;
    UsageBar *m_bar;
    StyledText *m_usageText;
};

} // namespace vt
