#pragma once

#include "features/shell/shell_context.h"
#include "ui/kit/tap_target.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vt {

class AiStop;
class Avatar;
class ShellState;
class StopButton;
class StyledText;

// The agents' pill: the agent icon and "AI N" and, with active work, the work-mode icon and
// "작업 모드 N · M분" (wide) or "M분" (narrow); the connected agents' names as its tooltip.
class AiPill : public QWidget
{
    Q_OBJECT
public:
    explicit AiPill(QWidget *parent = nullptr);

    void setState(const QString &aiText, const QString &workText, const QString &tooltip);
    const QString &aiText() const { return m_aiText; }
    // Empty when no work shows.
    const QString &workText() const { return m_workText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_aiText;
    QString m_workText;
};

// The top bar's agents area: the pill while agents are connected, and the emergency stop while
// agents or work are there or the stop holds; takes no space otherwise. Follows the shell state
// and the emergency stop in place. Borrows the context's services; UI thread.
class TopBarAiArea : public QWidget
{
    Q_OBJECT
public:
    explicit TopBarAiArea(const ShellContext &context, QWidget *parent = nullptr);

    void setWide(bool wide);
    AiPill *pill() const { return m_pill; }
    StopButton *stopButton() const { return m_stop; }

private:
    void refresh();

    const AppLocalizations &m_l10n;
    QPointer<ShellState> m_state;
    QPointer<AiStop> m_aiStop;
    bool m_wide = true;
    AiPill *m_pill;
    QWidget *m_pillGap;
    StopButton *m_stop;
};

// The field-like "호스트 열기" button: a tap asks the terminal page to open the host picker.
class HostSearchButton : public TapTarget
{
    Q_OBJECT
public:
    static constexpr int wideWidth = 256;
    static constexpr int narrowWidth = 168;

    explicit HostSearchButton(const ShellContext &context, QWidget *parent = nullptr);
    void setWide(bool wide);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
};

// The signed-in person: the avatar with a dot in the sync status colour, the name in wide
// windows, the status text as tooltip; a tap opens the account settings. Follows the sync
// sources in place.
class AccountButton : public TapTarget
{
    Q_OBJECT
public:
    explicit AccountButton(const ShellContext &context, QWidget *parent = nullptr);

    void setWide(bool wide);
    const QString &name() const { return m_name; }
    Avatar *avatar() const { return m_avatar; }
    // The colour the dot is drawn in now.
    QColor dotColor() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    const ShellContext &m_context;
    bool m_wide = true;
    QString m_name;
    Avatar *m_avatar;
    QWidget *m_dot;
    StyledText *m_label;
};

} // namespace vt
