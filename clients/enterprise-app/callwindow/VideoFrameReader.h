#pragma once

#include "VideoModel.h"


// Read access to the newest stored frame of one user. Holds the store's
// frames read lock for as long as it lives, so the planes it points at are
// not rewritten by the next delivery: keep it only while converting or
// uploading the planes, on the GUI thread.
class VideoFrameReader
{
public:
    VideoFrameReader(const VideoModel &model, const QString &userName);
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader &) = delete;
    VideoFrameReader &operator=(const VideoFrameReader &) = delete;

    // The stored record, or the empty record when the user has none.
    const StoredVideoFrame &frame() const { return *record; }
    bool hasFrame() const { return found; }

private:
    std::shared_mutex &lock;
    const StoredVideoFrame *record;
    bool found = false;
};
