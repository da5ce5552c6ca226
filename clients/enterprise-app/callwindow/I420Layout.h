#pragma once

#include <QtGlobal>

// The plane geometry of an I420 picture: a full-size luma plane and two
// chroma planes of half the width and height, rounded up, so that an odd
// width or height keeps its last column and row of chroma. Every store,
// upload and conversion of I420 planes sizes its buffers from here.
class I420Layout
{
public:
    I420Layout(int width, int height);

    int width() const { return w; }
    int height() const { return h; }
    int chromaWidth() const { return (w + 1) / 2; }
    int chromaHeight() const { return (h + 1) / 2; }

    // Bytes a plane of `rows` rows takes at `stride` bytes per row.
    static qint64 planeBytes(quint32 stride, int rows);

    // True when the strides can hold a row of each plane.
    bool fitsStrides(quint32 yStride, quint32 uStride, quint32 vStride) const;

private:
    int w;
    int h;
};
