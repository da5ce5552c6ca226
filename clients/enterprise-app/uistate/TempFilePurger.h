#pragma once

// Removes the temporary files decrypted attachments, previews and
// verification videos leave behind, and the files the file table lists for
// deletion. GUI thread.

#include <QtGlobal>

// The in-memory images of the image provider, which age like the files.
class ExpiringImageCache
{
public:
    virtual ~ExpiringImageCache() = default;
    // All of them when forced, else the expired ones.
    virtual void clearImages(bool force) = 0;
};

class TempFilePurger
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = qint64 (*)();
    static constexpr qint64 firstPurgeAgeSeconds = 2;
    static constexpr qint64 previewAgeSeconds = 3600;
    static constexpr qint64 purgeIntervalMs = 60000;

    explicit TempFilePurger(Clock clock = nullptr);
    void setImageCache(ExpiringImageCache *cache) { m_images = cache; }

    // Unless forced, a purge within a minute of the last one does nothing
    // beyond the first purge's clean-up.
    void purgeTempFiles(bool force);

private:
    qint64 now() const;
    void removeListedFiles();

    Clock m_clock;
    qint64 m_lastPurge = -1;
    bool m_firstDone = false;
    ExpiringImageCache *m_images = nullptr;
};
