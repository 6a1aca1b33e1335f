#pragma once

#include "features/shell/shell_context.h"

#include <QWidget>

class QVBoxLayout;

namespace vt {

// The agents' git host-key requests that wait for the person, one card each in filing order:
// which server saw which git server for the first time, its fingerprints (selectable), the hint
// where to compare them, and "지문 믿기" / "거절", which decide the request on the board (a card
// of a request decided elsewhere changes nothing). Nothing without a board or a pending request;
// rebuilt whenever the board changes. Part of the AI panel's waiting list. UI thread.
class HostKeyWaitingCards : public QWidget
{
    Q_OBJECT
public:
    explicit HostKeyWaitingCards(const ShellContext &context, QWidget *parent = nullptr);
    int count() const { return m_count; }

private:
    void rebuild();

    const ShellContext &m_context;
    QVBoxLayout *m_column;
    int m_count = 0;
};

} // namespace vt
