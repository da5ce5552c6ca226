#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>

namespace ZemvoCore {

// The frame counters of one sender already taken: a counter is fresh when
// it is past the highest seen, or within the last kSize below it and not
// seen yet. Frames may arrive out of order within the window; older ones
// are refused.
class ZemvoReplayWindow
{
public:
    static constexpr size_t kSize = 256;

    bool isFresh(uint64_t counter) const;
    // Called only for a counter that was fresh and whose frame opened.
    void mark(uint64_t counter);

private:
    bool m_any = false;
    uint64_t m_highest = 0;
    std::bitset<kSize> m_seen; // bit i: m_highest - i was taken
};

} // namespace ZemvoCore
