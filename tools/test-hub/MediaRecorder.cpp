/*
 * Appends packets to a file, one recording at a time. An open m_fd marks a running recording:
 * start opens it, record writes and counts m_remaining down, and the last packet closes and
 * renames the file. m_mutex covers all of this, so records from several threads do not mix.
 */
#include "MediaRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

MediaRecorder::~MediaRecorder()
{
    // A recording cut short keeps its .part name.
    if (m_fd >= 0)
        close(m_fd);
}

bool MediaRecorder::start(const std::string &path, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0 || count <= 0)
        return false;
    m_fd = open((path + ".part").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    m_path = path;
    m_remaining = count;
    return true;
}

void MediaRecorder::record(uint16_t id, const std::string &packet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
        return;
    const uint32_t size = uint32_t(packet.size());
    // Id 0x0102 with a 5-byte packet gives 01 02 00 00 00 05.
    const char head[6] = {char(id >> 8), char(id), char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    if (!writeAll(m_fd, head, sizeof(head)) || !writeAll(m_fd, packet.data(), packet.size()))
        std::fprintf(stderr, "test-hub: the media recording could not be written\n");
    if (--m_remaining == 0)
        finishLocked();
}

// Called with m_mutex held; locking again here would deadlock.
void MediaRecorder::finishLocked()
{
    close(m_fd);
    m_fd = -1;
    if (std::rename((m_path + ".part").c_str(), m_path.c_str()) != 0)
        std::fprintf(stderr, "test-hub: the media recording could not be renamed\n");
}
