#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <utility>

namespace vt {

// Synchronized output (mode 2026): a program that redraws a screen brackets the parts of one frame
// with "CSI ? 2026 h" and "CSI ? 2026 l", and the terminal shows the frame whole or not at all. A
// frame can arrive in several reads (a large one, one over SSH), and the screen is painted between
// reads: so the bytes after a frame's beginning are held here, before the parser, until its end
// arrives (or the owner gives up waiting), and the screen holds the last whole frame meanwhile.
// Holding before the parser rather than only the paint keeps a frame that begins in the same read
// another ended in from hiding the finished one. The markers go on to the parser too.
class FrameHold
{
public:
    // More than this held is no frame being drawn: it goes on whole and the hold ends.
    static constexpr qsizetype maxHeldBytes = qsizetype(4) << 20;

    // Hands `bytes` on, in order and in pieces, through `take(QByteArrayView)`: all of them, or up to
    // and including a frame's beginning, holding the rest; while holding, up to and including the
    // frame's end once it has arrived (this write or a later one), and on.
    template<typename Take>
    void write(QByteArrayView bytes, Take &&take);
    // Hands on whatever is held and stops holding (until the next frame begins).
    template<typename Take>
    void release(Take &&take);

    bool holding() const { return m_holding; }
    // Counts the holds begun: a change while `holding` means a new frame's wait has begun.
    std::uint64_t holdsBegun() const { return m_holdsBegun; }

private:
    // Where a frame's beginning ends in `bytes`, the `m_matched` bytes before them having begun it;
    // -1 when no beginning ends in them (`m_matched` is then how much of one their end begins).
    qsizetype beginningEnd(QByteArrayView bytes);
    // Takes `bytes` into the held ones; where the frame's end ends in them, or -1.
    qsizetype hold(QByteArrayView bytes);

    bool m_holding = false;
    int m_matched = 0;
    QByteArray m_held;
    qsizetype m_searchFrom = 0;
    std::uint64_t m_holdsBegun = 0;
};

template<typename Take>
void FrameHold::write(QByteArrayView bytes, Take &&take)
{
    QByteArray rest; // what followed a frame's end among the held bytes
    while (!bytes.isEmpty()) {
        if (!m_holding) {
            const qsizetype end = beginningEnd(bytes);
            if (end < 0) {
                take(bytes);
                return;
            }
            take(bytes.first(end));
            bytes = bytes.sliced(end);
            m_holding = true;
            ++m_holdsBegun;
            continue;
        }
        const qsizetype end = hold(bytes);
        if (end < 0) {
            if (m_held.size() > maxHeldBytes)
                release(take);
            return;
        }
        rest = std::exchange(m_held, QByteArray());
        m_holding = false;
        m_searchFrom = 0;
        take(QByteArrayView(rest).first(end));
        bytes = QByteArrayView(rest).sliced(end);
    }
}

template<typename Take>
void FrameHold::release(Take &&take)
{
    m_holding = false;
    m_searchFrom = 0;
    if (m_held.isEmpty())
        return;
    const QByteArray held = std::exchange(m_held, QByteArray());
    take(QByteArrayView(held));
}

} // namespace vt
