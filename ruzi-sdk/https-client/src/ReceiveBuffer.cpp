#include "https_client/ReceiveBuffer.h"

#include <cstring>

namespace https_client {

ReceiveBuffer::ReceiveBuffer(std::size_t capacity)
    : m_bytes(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), m_capacity(capacity)
{
}

void ReceiveBuffer::grow(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (m_length > 0)
        std::memcpy(bigger.get(), m_bytes.get(), m_length);
    m_bytes = std::move(bigger);
    m_capacity = capacity;
}

void ReceiveBuffer::moveDown(std::size_t from, std::size_t to)
{
    if (from == to)
        return;
    std::memmove(m_bytes.get() + to, m_bytes.get() + from, m_length - from);
    m_length -= from - to;
}

} // namespace https_client
