#include "ReplayWindow.h"

#include "Messages.h"

namespace wireguard {

bool ReplayWindow::check(uint64_t counter) const
{
    if (counter >= msg::RejectAfterMessages)
        return false;
    if (counter >= next_)
        return true;
    if (next_ - counter > Span + 1)
        return false;
    return !bit(counter);
}

void ReplayWindow::mark(uint64_t counter)
{
    if (counter >= next_) {
        // Clear the words the window slides over, at most the whole ring.
        uint64_t from = next_ == 0 ? 0 : ((next_ - 1) >> 6) + 1;
        uint64_t to = counter >> 6;
        if (next_ == 0)
            from = to;  // nothing recorded yet: the ring is clear
        for (uint64_t w = from; w <= to && w - from < Words; ++w)
            bits_[w % Words] = 0;
        next_ = counter + 1;
    }
    bits_[(counter >> 6) % Words] |= uint64_t(1) << (counter & 63);
    ++received_;
}

}  // namespace wireguard
