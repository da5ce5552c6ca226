// What the hub relays, written down for a test that checks what the hub
// can see of the members' media: the next packets relayed, each as its
// packet id (2 bytes), its length (4 bytes; both big-endian) and the
// packet as its sender sent it. The file is written as PATH.part and
// renamed to PATH once the count is reached, so a reader waits for PATH.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class MediaRecorder
{
public:
    ~MediaRecorder();
    // False when a recording runs or the file cannot be created (0600,
    // never over an existing one).
    bool start(const std::string &path, int count);
    // Any thread: adds the packet to a running recording.
    void record(uint16_t id, const std::string &packet);

private:
    void finishLocked();

    std::mutex m_mutex;
    int m_fd = -1;
    int m_remaining = 0;
    std::string m_path;
};
