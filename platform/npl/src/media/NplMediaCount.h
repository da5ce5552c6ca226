// The process's count of live media objects (nodes, scenes, packets,
// receivers), so a test can show that a call leaves none behind.
#pragma once

#include <atomic>
#include <cstdint>

namespace npl {

std::atomic<int64_t> &mediaLiveObjects();

// Counts the object it is a member of for as long as it lives.
struct MediaCounted
{
    MediaCounted() { ++mediaLiveObjects(); }
    MediaCounted(const MediaCounted &) { ++mediaLiveObjects(); }
    MediaCounted &operator=(const MediaCounted &) { return *this; }
    ~MediaCounted() { --mediaLiveObjects(); }
};

} // namespace npl
