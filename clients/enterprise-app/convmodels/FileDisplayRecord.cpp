/*
 * Derives a file's display values from its metadata and the network's download limit.
 * fillFromFileInfo resets the record, lets fillType choose between image, audio and file, and then
 * takes either the voice memo's length or a preview. fitPreview comes last because it scales the
 * original size that fillPreview may have set, and turns a size left at zero into the box.
 * setUserTimes fills the one group that the reset leaves empty, so it has to run after
 * fillFromFileInfo.
 */
#include "FileDisplayRecord.h"

#include "EnvironmentMgr.h"
#include "ZemvoFileTypeTable.h"

#include <QLocale>
#include <QStringList>

const QString FileDisplayRecord::genericFileIcon = QStringLiteral("qrc:/images/mimeicons/generic_file_icon.png");

namespace {

// The network's automatic download size; -1 when it sets none.
qint64 autoDownloadLimit()
{
    // A missing environment, a value that is not a number and a negative one all end as -1. Zero
    // remains a real limit, and no size counts as below it.
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    const QVariant limit = environment ? environment->maxAutoDownloadSize() : QVariant();
    bool ok = false;
    const qint64 bytes = limit.toLongLong(&ok);
    return limit.isValid() && ok && bytes >= 0 ? bytes : -1;
}

QString readableSize(qint64 bytes)
{
    // The fixed C locale keeps the text independent of the user's settings; units step by 1024, so
    // 1536 bytes read "1.5 kB".
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

bool isImageMime(const QString &mime)
{
    return mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg")
           || mime == QLatin1String("image/bmp") || mime == QLatin1String("image/gif");
}

bool isVoiceMemoMime(const QString &mime)
{
    return mime == QLatin1String("audio/x-wav") || mime == QLatin1String("audio/wav");
}

} // namespace

void FileDisplayRecord::fillFromFileInfo(const ZemvoCore::FileInfo &info, float boxHeight, float boxWidth)
{
    *this = FileDisplayRecord();
    const ZemvoFileMetadata &meta = info.metadata;
    fileName = info.name;
    // Empty pieces are dropped: "a.tar.gz" gives "GZ", while ".profile" and "report." leave a
    // single piece and give "NONE".
    const QStringList pieces = info.name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    basicExtension = pieces.size() >= 2 ? pieces.last().toUpper() : QStringLiteral("NONE");
    const qint64 limit = autoDownloadLimit();
    fillType(info, limit);
    const ZemvoFileType type = ZemvoFileTypeTable::lookup(meta.mimeType);
    hrMime = type.shortName;
    hrFileType = type.description;
    hrFileSize = readableSize(meta.size);
    const bool hasEntry = !meta.cloudLocations.isEmpty();
    const bool belowLimit = limit < 0 || meta.size < limit;
    // A voice memo below the limit needs its length, not a preview; its image size stays 0 and
    // fitPreview gives it the box.
    if (basicType == QLatin1String("audio") && hasEntry && belowLimit)
        audioDuration = meta.audioDuration;
    else
        fillPreview(info, limit, boxHeight, boxWidth);
    thumbImg = genericFileIcon;
    // An index outside the list keeps the generic icon; a rendition without a storage location
    // gives an empty name instead.
    if (info.index >= 0 && info.index < info.otherMetadata.size()) {
        const QList<ZemvoCloudLocation> &thumb = info.otherMetadata.at(info.index).cloudLocations;
        thumbImg = thumb.isEmpty() ? QString() : thumb.first().guid;
    }
    if (hasEntry) {
        const ZemvoCloudLocation &entry = meta.cloudLocations.first();
        cloudFileName = entry.guid;
        fileDomain = entry.domain;
        fileKey = QString::fromLatin1(entry.key.toHex());
    }
    fitPreview(boxHeight, boxWidth);
}

void FileDisplayRecord::setUserTimes(ZemvoCore::FileInfo *info)
{
    if (!info)
        return;
    ZemvoFileMetadata &meta = info->metadata;
    userTimes.uploadedByUser = meta.uploadedByName();
    userTimes.uploadedTime = meta.uploadedTime();
    userTimes.pinnedByUser = meta.pinnedByName();
    userTimes.pinnedTime = meta.pinnedTime();
    userTimes.modifiedByUser = meta.modifiedByName();
    userTimes.modifiedTime = meta.modifiedTime();
}

// An image needs its size and a voice memo its length; either above the
// automatic download size is a file.
void FileDisplayRecord::fillType(const ZemvoCore::FileInfo &info, qint64 limit)
{
    const ZemvoFileMetadata &meta = info.metadata;
    basicType = QStringLiteral("file");
    if (isImageMime(meta.mimeType) && meta.hasImageData && meta.imageWidth > 0 && meta.imageHeight > 0) {
        basicType = QStringLiteral("image");
        // Set before the limit is applied, so a screenshot above the limit is shown as a file but
        // still counts as a screenshot.
        isScreenshot = meta.isScreenshot;
    } else if (isVoiceMemoMime(meta.mimeType) && meta.hasAudioData && meta.audioDuration != 0) {
        basicType = QStringLiteral("audio");
    } else {
        return;
    }
    // A size equal to the limit passes this test: with a limit of 1000, 1000 bytes keep their type
    // and 1001 become a file.
    if (limit >= 0 && limit < meta.size)
        basicType = QStringLiteral("file");
}

void FileDisplayRecord::fillPreview(const ZemvoCore::FileInfo &info, qint64 limit, float boxHeight, float boxWidth)
{
    const ZemvoFileMetadata &meta = info.metadata;
    const bool hasEntry = !meta.cloudLocations.isEmpty();
    if (meta.mimeType == QLatin1String("image/gif")) {
        // Shown inline only when it comes by itself; otherwise a file.
        if (basicType == QLatin1String("image") && hasEntry && (limit < 0 || meta.size < limit)) {
            previewImg = meta.cloudLocations.first().guid;
            fileDomain = meta.cloudLocations.first().domain;
            filePreviewKey = QString::fromLatin1(meta.cloudLocations.first().key.toHex());
            origImgHeight = meta.imageHeight;
            origImgWidth = meta.imageWidth;
        } else {
            // fillType may have said image, so the type and its description are both set back. The
            // original size stays 0, which makes fitPreview use the box.
            basicType = QStringLiteral("file");
            hrFileType = QStringLiteral("File");
            previewImg = genericFileIcon;
        }
        return;
    }
    if (!hasEntry)
        return;
    // Filled for plain files too, so a set previewImg does not mean an inline picture; basicType
    // tells that.
    previewImg = meta.cloudLocations.first().guid;
    fileDomain = meta.cloudLocations.first().domain;
    filePreviewKey = QString::fromLatin1(meta.cloudLocations.first().key.toHex());
    const bool sized = meta.hasImageData && meta.imageWidth > 0 && meta.imageHeight > 0;
    origImgHeight = sized ? meta.imageHeight : int(boxHeight);
    origImgWidth = sized ? meta.imageWidth : int(boxWidth);
}

// Fitted into the box keeping the image's proportions (single precision,
// truncated); without a size the box itself.
void FileDisplayRecord::fitPreview(float boxHeight, float boxWidth)
{
    const float height = float(origImgHeight);
    const float width = float(origImgWidth);
    previewImgHeight = origImgHeight;
    previewImgWidth = origImgWidth;
    // Height is fitted first. In a 200 x 200 box, 400 high by 300 wide gives 200 by 150; 400 high
    // by 1000 wide gives a fitted width of 500, which is too wide, so it ends as 80 by 200.
    if (height > 0 && height > boxHeight) {
        float fitted = width * boxHeight / height;
        previewImgHeight = int(boxHeight);
        previewImgWidth = int(fitted);
        if (fitted > boxWidth) {
            previewImgHeight = int(boxHeight * boxWidth / fitted);
            previewImgWidth = int(boxWidth);
        }
    } else if (width > 0 && width > boxWidth) {
        // Low enough but too wide: 100 high by 400 wide becomes 50 by 200 in the same box. A
        // picture that fits both ways keeps its size and is not enlarged.
        previewImgWidth = int(boxWidth);
        previewImgHeight = int(height * boxWidth / width);
    }
    // Covers files without an image size, whose zeros would otherwise give a preview box of no
    // extent.
    if (height <= 0 || width <= 0) {
        origImgHeight = previewImgHeight = int(boxHeight);
        origImgWidth = previewImgWidth = int(boxWidth);
    }
}
