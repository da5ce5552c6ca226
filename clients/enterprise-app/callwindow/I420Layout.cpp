/*
 * Clamps negative sizes to zero and multiplies plane bytes in 64 bits, so stride times rows cannot
 * overflow.
 */
#include "I420Layout.h"

I420Layout::I420Layout(int width, int height)
    : w(qMax(width, 0)), h(qMax(height, 0))
{
}

qint64 I420Layout::planeBytes(quint32 stride, int rows)
{
    return rows > 0 ? qint64(stride) * rows : 0;
}

bool I420Layout::fitsStrides(quint32 yStride, quint32 uStride, quint32 vStride) const
{
    const auto cw = quint32(chromaWidth());
    return yStride >= quint32(w) && uStride >= cw && vStride >= cw;
}
