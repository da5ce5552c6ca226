/*
 * Keeps a bitmap of taken counters that slides with the highest one. isFresh only looks and mark
 * records, so a caller can test a counter, try its frame and mark it after success.
 */
#include "ZemvoReplayWindow.h"

namespace ZemvoCore {

bool ZemvoReplayWindow::isFresh(uint64_t counter) const
{
    if (!m_any || counter > m_highest)
        return true;
    const uint64_t behind = m_highest - counter;
    return behind < kSize && !m_seen.test(size_t(behind));
}

void ZemvoReplayWindow::mark(uint64_t counter)
{
    if (!m_any || counter > m_highest) {
        // The first mark counts as a full window ahead and so takes the reset. Later, going from 9
        // to 12 shifts by 3, and the bit of 9 moves from 0 to 3.
        const uint64_t ahead = m_any ? counter - m_highest : kSize;
        if (ahead >= kSize)
            m_seen.reset();
        else
            m_seen <<= size_t(ahead);
        m_seen.set(0);
        m_highest = counter;
        m_any = true;
        return;
    }
    // Relies on the counter being less than kSize behind, as isFresh ensures; bitset::set throws
    // past its end.
    m_seen.set(size_t(m_highest - counter));
}

} // namespace ZemvoCore
