/*
 * Turns the calling library's raw desktop records into named thumbnails and answers QML image
 * requests from a list of such images. take asks the library for the records, reads each one by
 * byte offset and hands them back to be freed.
 */
#include "DesktopSnapshots.h"

#include "CallWindowLog.h"

#include <npl/NPLMedia.h>

#include <cstring>

bool DesktopSnapshots::take(bool applications, QList<DesktopSnapshot> *snapshots, const char *errorText)
{
    snapshots->clear();
    void *records = nullptr;
    int count = 0;
    const int result = NPLAVDesktopEnumerate(&records, &count, applications ? 1 : 0);
    if (result != 0) {
        qCWarning(lcCallWindow) << errorText << result;
        return false;
    }
    const auto *bytes = static_cast<const char *>(records);
    for (int i = 0; i < count; ++i) {
        const char *record = bytes + size_t(i) * NPL_DESKTOP_RECORD_SIZE;
        DesktopSnapshot snapshot;
        const uchar *pixels = nullptr;
        quint32 width = 0, height = 0;
        // Fields are copied out by offset, so the record needs no particular alignment: ID at 0,
        // pixel pointer at 8, width at 16, height at 20.
        std::memcpy(&snapshot.id, record, 8);
        std::memcpy(&pixels, record + 8, sizeof(pixels));
        std::memcpy(&width, record + 16, 4);
        std::memcpy(&height, record + 20, 4);
        const char *name = record + NPL_DESKTOP_NAME_OFFSET;
        // The length is capped at the field size, so a name that fills its field without a
        // terminator is not read past its end.
        snapshot.name = QString::fromUtf8(name, int(qstrnlen(name, NPL_DESKTOP_NAME_SIZE)));
        // A record without a picture is still listed, with a null thumbnail.
        if (pixels && width && height)
            snapshot.thumbnail = thumbnail(QImage(pixels, int(width), int(height), int(width) * 4, QImage::Format_RGB32));
        snapshots->append(snapshot);
    }
    // Comes after the loop, which reads names and pixels from the records until its last pass.
    NPLAVDesktopEnumerateFree(&records, &count);
    return true;
}

// Fits the picture into the box, enlarging small ones too: 1920 x 1080 becomes 250 x 140, and 100
// x 60 becomes 250 x 150.
QImage DesktopSnapshots::thumbnail(const QImage &picture)
{
    // scaled() makes a new image, never sharing the library's pixels.
    return picture.scaled(250, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage DesktopSnapshots::request(const QList<QImage> &images, const QString &id, QSize *size,
                                 const QSize &requestedSize)
{
    bool number = false;
    const int index = id.toInt(&number);
    // With 3 images only "0" to "2" pass; "3", "-1" and "abc" all give a null image, and size is
    // left untouched.
    if (!number || index < 0 || index >= images.size())
        return QImage();
    const QImage &image = images.at(index);
    if (size)
        *size = image.size();
    // The stored size is what size reports, even if the result is stretched to another shape here.
    if (requestedSize.isValid())
        return image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image.copy();
}
