#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace https_client {

// A byte buffer with a length and a separate capacity, so that a read can
// fill the free capacity directly.
class ReceiveBuffer {
public:
    static constexpr std::size_t kInitialCapacity = 2048;

    explicit ReceiveBuffer(std::size_t capacity = kInitialCapacity);

    std::size_t length() const { return m_length; }
    std::size_t capacity() const { return m_capacity; }
    bool isFull() const { return m_length == m_capacity; }
    std::uint8_t *data() { return m_bytes.get(); }
    std::span<const std::uint8_t> bytes() const { return {m_bytes.get(), m_length}; }
    std::span<std::uint8_t> freeSpace() { return {m_bytes.get() + m_length, m_capacity - m_length}; }

    void grow(std::size_t capacity);
    void commit(std::size_t count) { m_length += count; }
    void truncate(std::size_t length) { m_length = length; }
    // Moves the bytes from `from` to the end down to `to`.
    void moveDown(std::size_t from, std::size_t to);

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_length = 0;
    std::size_t m_capacity;
};

} // namespace https_client
