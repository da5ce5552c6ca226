#pragma once
// The receive counter window of one session: a counter is accepted once, and
// only while it is not too far behind the greatest counter seen.
#include <array>
#include <cstdint>

namespace wireguard {

class ReplayWindow {
public:
    static constexpr uint64_t Words = 32;
    static constexpr uint64_t Span = (Words - 1) * 64;  // how far behind the greatest a counter may be

    // Whether the counter would be accepted; nothing changes.
    bool check(uint64_t counter) const;
    // Refused because it was seen already (rather than too old or too large).
    bool seen(uint64_t counter) const { return counter < next_ && next_ - counter <= Span + 1 && bit(counter); }
    // Records an authenticated counter (check() was true for it).
    void mark(uint64_t counter);

    uint64_t received() const { return received_; }
    // One past the greatest counter marked (0 when none).
    uint64_t next() const { return next_; }

private:
    bool bit(uint64_t counter) const { return (bits_[(counter >> 6) % Words] >> (counter & 63)) & 1; }

    std::array<uint64_t, Words> bits_{};
    uint64_t next_ = 0;
    uint64_t received_ = 0;
};

}  // namespace wireguard
