/*
 * Reports a fixed 10 by 10 size for any format and paints nothing.
 */
#include "MentionTextObject.h"

QSizeF MentionTextObject::intrinsicSize(QTextDocument *, int, const QTextFormat &)
{
    return QSizeF(10, 10);
}

void MentionTextObject::drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) {}
