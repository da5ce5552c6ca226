/*
 * Keeps one picture as three separately allocated byte planes, with luma at full size and both
 * chroma planes at the size I420Layout gives. The constructor starts with the placeholder;
 * copyFrameLocked() and fillPlaceholderLocked() replace the content after sizing the buffers
 * through ensureBuffersLocked(). uploadLocked() hands out raw pointers into those buffers, so they
 * hold only while the mutex stays locked: a larger frame may reallocate the memory.
 */
#include "YuvPlanes.h"

#include "I420Layout.h"

#include <cstring>

namespace {

const quint8 blackLuma = 16;
// Chroma of the placeholder: 0x81 rather than 128, as the call window has
// always shown it.
const quint8 placeholderChroma = 0x81;

void copyOrZero(quint8 *target, const quint8 *source, qint64 bytes)
{
    if (bytes <= 0)
        return;
    if (source)
        std::memcpy(target, source, size_t(bytes));
    else
        std::memset(target, 0, size_t(bytes));
}

} // namespace

YuvPlanes::YuvPlanes()
{
    // The mutex is not taken, as no other thread can reach the object during construction.
    fillPlaceholderLocked();
}

void YuvPlanes::ensureBuffer(Buffer &buffer, qint64 bytes, int stride)
{
    // A buffer only grows: asking for 100 bytes after 400 keeps the 400-byte block and changes
    // just the stride. Growing drops the old bytes, so callers write the plane afterwards.
    if (!buffer.data || buffer.capacity < bytes) {
        buffer.data.reset(new quint8[size_t(qMax<qint64>(bytes, 1))]);
        buffer.capacity = bytes;
    }
    buffer.stride = stride;
}

void YuvPlanes::ensureBuffersLocked(int yStride, int uStride, int vStride, int height)
{
    // The width of 1 is a filler, because only chromaHeight() is read from this layout.
    const I420Layout layout(1, height);
    ensureBuffer(buffers[0], I420Layout::planeBytes(quint32(yStride), height), yStride);
    ensureBuffer(buffers[1], I420Layout::planeBytes(quint32(uStride), layout.chromaHeight()), uStride);
    ensureBuffer(buffers[2], I420Layout::planeBytes(quint32(vStride), layout.chromaHeight()), vStride);
}

void YuvPlanes::fillPlaceholderLocked()
{
    const I420Layout layout(textureWidth, textureHeight);
    const int chromaStride = layout.chromaWidth();
    ensureBuffersLocked(textureWidth, chromaStride, chromaStride, textureHeight);
    std::memset(buffers[0].data.get(), blackLuma, size_t(I420Layout::planeBytes(textureWidth, textureHeight)));
    const size_t chromaBytes = size_t(I420Layout::planeBytes(chromaStride, layout.chromaHeight()));
    std::memset(buffers[1].data.get(), placeholderChroma, chromaBytes);
    std::memset(buffers[2].data.get(), placeholderChroma, chromaBytes);
}

void YuvPlanes::copyFrameLocked(const quint8 *y, const quint8 *u, const quint8 *v, int yStride, int uStride,
                                int vStride, int width, int height)
{
    const I420Layout layout(width, height);
    // Stored for uploadLocked() and for a later placeholder, which reuses this size.
    textureWidth = width;
    textureHeight = height;
    ensureBuffersLocked(yStride, uStride, vStride, height);
    copyOrZero(buffers[0].data.get(), y, I420Layout::planeBytes(quint32(yStride), height));
    copyOrZero(buffers[1].data.get(), u, I420Layout::planeBytes(quint32(uStride), layout.chromaHeight()));
    copyOrZero(buffers[2].data.get(), v, I420Layout::planeBytes(quint32(vStride), layout.chromaHeight()));
}

YuvPlanes::Upload YuvPlanes::uploadLocked() const
{
    Upload upload;
    // Without this check a plane with a zero stride would be handed to the upload.
    for (const Buffer &buffer : buffers) {
        if (!buffer.data || buffer.capacity <= 0 || buffer.stride <= 0)
            return upload;
    }
    const I420Layout layout(textureWidth, textureHeight);
    upload.y = {buffers[0].data.get(), buffers[0].stride, layout.width(), layout.height()};
    upload.u = {buffers[1].data.get(), buffers[1].stride, layout.chromaWidth(), layout.chromaHeight()};
    upload.v = {buffers[2].data.get(), buffers[2].stride, layout.chromaWidth(), layout.chromaHeight()};
    upload.valid = true;
    return upload;
}

qint64 YuvPlanes::capacityLocked(int plane) const
{
    return plane >= 0 && plane < 3 ? buffers[plane].capacity : 0;
}
