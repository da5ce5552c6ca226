/*
 * Looks up a user's record under the shared frames lock, held from before the lookup until
 * destruction.
 */
#include "VideoFrameReader.h"

namespace {
// Shared by readers whose user has no record, so frame() has something to refer to.
const StoredVideoFrame emptyFrame;
}

VideoFrameReader::VideoFrameReader(const VideoModel &model, const QString &userName)
    : lock(model.framesLock), record(&emptyFrame)
{
    lock.lock_shared();
    const auto it = model.frames.constFind(userName);
    if (it != model.frames.constEnd()) {
        record = it->get();
        found = true;
    }
}

VideoFrameReader::~VideoFrameReader()
{
    lock.unlock_shared();
}
