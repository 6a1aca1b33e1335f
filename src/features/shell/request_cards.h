#pragma once

#include "features/shell/shell_context.h"

#include <QWidget>

class QVBoxLayout;

namespace vt {

// The agents' requests of one board that wait for the person, one card each in order, with the
// buttons that decide them on the board (a card of a request decided elsewhere changes nothing).
// Nothing, and no space, without a board or a waiting request; rebuilt whenever the board changes.
// Groups of the AI panel's waiting list. UI thread.
class RequestWaitingCards : public QWidget
{
    Q_OBJECT
public:
    int count() const { return m_count; }

protected:
    RequestWaitingCards(const ShellContext &context, const QString &name, QWidget *parent);
    virtual QList<QWidget *> cards() = 0;
    void rebuild();

    const ShellContext &m_context;

private:
    QVBoxLayout *m_column;
    int m_count = 0;
};

// Preview switches: the address, the local port, the reason, what switching means, the error of a
// failed attempt; "켜기"/"끄기" (busy while running) and "거절".
class TunnelWaitingCards : public RequestWaitingCards
{
    Q_OBJECT
public:
    explicit TunnelWaitingCards(const ShellContext &context, QWidget *parent = nullptr);

protected:
    QList<QWidget *> cards() override;
};

// DNS changes: kind and zone, the reason, the record before (struck through for a delete) and
// after; "확인" (busy while sending) and "거절".
class DnsWaitingCards : public RequestWaitingCards
{
    Q_OBJECT
public:
    explicit DnsWaitingCards(const ShellContext &context, QWidget *parent = nullptr);

protected:
    QList<QWidget *> cards() override;
};

// Closed SSH ports: the host with its grade, where it runs, what opening does, why the last
// attempt did not open it; "내 IP 로 열기" (busy while opening) and "거절". Follows the host book.
class PortWaitingCards : public RequestWaitingCards
{
    Q_OBJECT
public:
    explicit PortWaitingCards(const ShellContext &context, QWidget *parent = nullptr);

protected:
    QList<QWidget *> cards() override;
};

} // namespace vt
