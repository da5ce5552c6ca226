#include "https_client/Stream.h"

#include <algorithm>

namespace https_client {

urt::Async<urt::Result<void>> Stream::readMore(ReceiveBuffer &buffer, std::size_t limit, const char *tooLarge)
{
    if (buffer.isFull()) {
        if (buffer.length() >= limit)
            co_return urt::IoError::withMessage(urt::IoError::Kind::InvalidData, tooLarge);
        // length * 2 + 2048 cannot overflow below the limit, which is far
        // under half the address space.
        buffer.grow(std::min(buffer.length() * 2 + ReceiveBuffer::kInitialCapacity, limit));
    }
    urt::Result<std::size_t> n = co_await m_reader.read(buffer.freeSpace());
    if (!n)
        co_return n.error();
    buffer.commit(n.value());
    co_return urt::Result<void>();
}

} // namespace https_client
