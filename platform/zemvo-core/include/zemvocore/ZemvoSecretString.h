/*
 * C++ only. Text and bytes that may hold secrets (passwords, key texts):
 * their heap memory is overwritten before it goes back to the heap, when
 * the value is freed and whenever it grows. A text of up to 15 bytes lives
 * inside the object itself; wipeSecret clears it explicitly.
 */
#ifndef ZEMVOCORE_ZEMVOSECRETSTRING_H
#define ZEMVOCORE_ZEMVOSECRETSTRING_H

#include <cstddef>
#include <memory>
#include <string>
#include <string.h>

namespace zemvo {

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U> &) {}
    T *allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T *p, std::size_t n)
    {
        explicit_bzero(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U> &) const { return true; }
    template <class U>
    bool operator!=(const WipingAllocator<U> &) const { return false; }
};

using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Overwrites the text in place and empties it.
inline void wipeSecret(SecretString &text)
{
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace zemvo

#endif
