/*
 * Checks and copies incoming frames into one record per user, with the angles in a table of their
 * own. storeFrame validates sizes and pointers before it takes the frames lock, then copies into
 * the user's buffers and stamps the current angle on the record. An angle stored later therefore
 * shows only from that user's next frame on. Code that needs both locks takes frames before
 * angles.
 */
#include "VideoModel.h"

#include "CallWindowLog.h"
#include "I420Layout.h"

#include <cstring>
#include <mutex>
#include <limits>

namespace {

// Held in 64 bits so that planeNeeds can test the 32-bit limit before copyPlane narrows the sizes.
struct PlaneNeeds
{
    qint64 y = 0, u = 0, v = 0;
};

// Bytes each plane needs, or nothing when the frame cannot be stored.
bool planeNeeds(VideoModel::FrameType type, quint32 yStride, quint32 uStride, quint32 vStride, int width,
                int height, PlaneNeeds &needs)
{
    if (width <= 0 || height <= 0)
        return false;
    const I420Layout layout(width, height);
    if (type == VideoModel::RGB32Frame) {
        // The width counts bytes here: 640 pixels arrive as 2560, and the stride must be at least
        // that. The chroma needs stay 0, so storeFrame accepts null U and V pointers.
        if (yStride < quint32(width))
            return false;
        needs = {I420Layout::planeBytes(yStride, height), 0, 0};
    } else {
        if (!layout.fitsStrides(yStride, uStride, vStride))
            return false;
        needs = {I420Layout::planeBytes(yStride, height), I420Layout::planeBytes(uStride, layout.chromaHeight()),
                 I420Layout::planeBytes(vStride, layout.chromaHeight())};
    }
    const qint64 limit = std::numeric_limits<qint32>::max();
    return needs.y <= limit && needs.u <= limit && needs.v <= limit;
}

// With 0 bytes, as for the chroma of an RGB32 frame, an existing buffer is kept, the stride
// becomes 0 and the source, which may be null, is not read.
void copyPlane(StoredVideoPlane &plane, const quint8 *source, quint32 stride, qint64 bytes)
{
    plane.ensureCapacity(qint32(bytes));
    plane.stride = qint32(stride);
    if (bytes > 0)
        std::memcpy(plane.buffer.get(), source, size_t(bytes));
}

} // namespace

StoredVideoPlane::StoredVideoPlane(const StoredVideoPlane &other)
    : capacity(0), stride(other.stride)
{
    // Copies the whole capacity, since the plane does not record how much of it the last frame
    // filled.
    ensureCapacity(other.capacity);
    if (capacity > 0)
        std::memcpy(buffer.get(), other.buffer.get(), size_t(capacity));
}

StoredVideoPlane &StoredVideoPlane::operator=(const StoredVideoPlane &other)
{
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this plane as it was.
        StoredVideoPlane copy(other);
        buffer = std::move(copy.buffer);
        capacity = copy.capacity;
        stride = copy.stride;
    }
    return *this;
}

// Growing drops the old contents, so the caller must fill the buffer again. With a capacity of
// 1000, a request for 800 keeps the buffer and one for 1200 replaces it.
void StoredVideoPlane::ensureCapacity(qint32 bytes)
{
    if (buffer && capacity >= bytes)
        return;
    buffer.reset(bytes > 0 ? new quint8[size_t(bytes)] : nullptr);
    capacity = bytes > 0 ? bytes : 0;
}

void StoredVideoPlane::free()
{
    buffer.reset();
    capacity = 0;
}

VideoModel::VideoModel(QObject *parent)
    : QObject(parent)
{
}

VideoModel::~VideoModel() = default;

StoredVideoFrame VideoModel::frameForUser(const QString &userName) const
{
    std::shared_lock lock(framesLock);
    const auto found = frames.constFind(userName);
    return found == frames.constEnd() ? StoredVideoFrame() : **found;
}

void VideoModel::storeFrame(const QString &userName, const quint8 *y, const quint8 *u, const quint8 *v,
                            quint32 yStride, quint32 uStride, quint32 vStride, int width, int height,
                            VideoModel::FrameType type)
{
    if (userName.isEmpty())
        return;
    PlaneNeeds needs;
    if (!planeNeeds(type, yStride, uStride, vStride, width, height, needs) || !y
        || (needs.u > 0 && !u) || (needs.v > 0 && !v)) {
        qCDebug(lcCallWindow) << "[VV VM] frame not stored, bad sizes or planes" << width << height << type;
        return;
    }

    // The frames lock is held for the whole copy, so a reader never sees
    // the planes of two deliveries mixed.
    std::unique_lock lock(framesLock);
    // A new user gets a null entry here, filled before the write lock is released; frameForUser
    // relies on that when it dereferences the entry without a test.
    auto &slot = frames[userName];
    if (!slot)
        slot = std::make_shared<StoredVideoFrame>();
    StoredVideoFrame &frame = *slot;
    frame.width = width;
    frame.height = height;
    frame.type = type;
    // Takes the angles lock while the frames lock is held. A user without a stored angle gets 0.
    frame.angle = angleFor(userName);
    copyPlane(frame.y, y, yStride, needs.y);
    copyPlane(frame.u, u, type == I420Frame ? uStride : 0, needs.u);
    copyPlane(frame.v, v, type == I420Frame ? vStride : 0, needs.v);
}

void VideoModel::storeAngle(const QString &userName, int angle)
{
    if (userName.isEmpty())
        return;
    std::unique_lock lock(anglesLock);
    angles.insert(userName, angle);
}

// Without `remove` the record stays, with its width and height but null planes, so finding a
// record does not prove that there are pixels.
void VideoModel::clearFrame(const QString &userName, bool remove)
{
    std::unique_lock lock(framesLock);
    const auto found = frames.find(userName);
    if (found != frames.end()) {
        (*found)->y.free();
        (*found)->u.free();
        (*found)->v.free();
    }
    if (!remove)
        return;
    frames.remove(userName);
    // Still under the frames lock, in the same order as storeFrame; the reverse order could
    // deadlock with it.
    std::unique_lock anglesLocker(anglesLock);
    angles.remove(userName);
}

void VideoModel::clearAll()
{
    std::unique_lock lock(framesLock);
    frames.clear();
    std::unique_lock anglesLocker(anglesLock);
    angles.clear();
}

int VideoModel::angleFor(const QString &userName) const
{
    std::shared_lock lock(anglesLock);
    return angles.value(userName, 0);
}
