#include "ZemvoFileMetadata.h"

#include "ZemvoAppContext.h"

#include "MessageBody.pb.h"

#include <QMutex>

namespace {
// Times written by older clients are milliseconds: anything past the start
// of 2019 in milliseconds cannot be seconds.
constexpr quint64 kMillisecondThreshold = 1546300800000ULL;

QMutex g_resolverMutex;
std::function<QString(const QString &)> g_resolver;

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

std::string bytes(const QString &value)
{
    return value.toStdString();
}

qint64 seconds(quint64 stored)
{
    return qint64(stored > kMillisecondThreshold ? stored / 1000 : stored);
}

QString cachedName(QString &cache, const QString &hash)
{
    if (cache.isEmpty() && !hash.isEmpty())
        cache = ZemvoFileMetadata::displayNameForUserHash(hash);
    return cache;
}

QDateTime cachedTime(QDateTime &cache, qint64 secs)
{
    if (cache.isNull() && secs != 0)
        cache = QDateTime::fromSecsSinceEpoch(secs);
    return cache;
}

void readPeople(ZemvoFileMetadata &m, const MessageBody_File_Metadata &meta)
{
    if (meta.has_uploadedbyuser())
        m.uploadedBy = text(meta.uploadedbyuser());
    if (meta.has_pinnedbyuser())
        m.pinnedBy = text(meta.pinnedbyuser());
    if (meta.has_modifiedbyuser())
        m.modifiedBy = text(meta.modifiedbyuser());
    if (meta.has_uploadedtimestamp())
        m.uploadedAt = seconds(meta.uploadedtimestamp());
    if (meta.has_pinnedtimestamp())
        m.pinnedAt = seconds(meta.pinnedtimestamp());
    if (meta.modifiedtimestamp() != 0)
        m.modifiedAt = seconds(meta.modifiedtimestamp());
}

void readMeta(ZemvoFileMetadata &m, const MessageBody_File_Metadata &meta)
{
    if (meta.has_comment())
        m.comment = text(meta.comment());
    if (meta.has_filehash())
        m.fileHash = text(meta.filehash());
    if (meta.has_mimetype())
        m.mimeType = text(meta.mimetype());
    if (meta.has_size())
        m.size = qint64(meta.size());
    if (meta.has_guid() && meta.has_key()) {
        m.cloudLocations.append({text(meta.guid()), text(meta.domain()),
                                 QByteArray::fromStdString(meta.key()), 1});
    }
    readPeople(m, meta);
}

void writePeople(const ZemvoFileMetadata &m, MessageBody_File_Metadata *meta)
{
    if (!m.uploadedBy.isEmpty() && m.uploadedAt != 0) {
        meta->set_uploadedbyuser(bytes(m.uploadedBy));
        meta->set_uploadedtimestamp(quint64(m.uploadedAt));
    }
    if (!m.pinnedBy.isEmpty() && m.pinnedAt != 0) {
        meta->set_pinnedbyuser(bytes(m.pinnedBy));
        meta->set_pinnedtimestamp(quint64(m.pinnedAt));
    }
    if (!m.modifiedBy.isEmpty() && m.modifiedAt != 0) {
        meta->set_modifiedbyuser(bytes(m.modifiedBy));
        meta->set_modifiedtimestamp(quint64(m.modifiedAt));
    }
}
}

void registerFileInfoMetaTypes()
{
    qRegisterMetaType<ZemvoCore::FileInfo>("ZemvoCore::FileInfo");
    qRegisterMetaType<ZemvoCore::FileInfo>("FileInfo");
    qRegisterMetaType<ZemvoCore::FileInfoList>("ZemvoCore::FileInfoList");
    qRegisterMetaType<ZemvoCore::FileInfoList>("FileInfoList");
}

void ZemvoFileMetadata::setUploadedByUser(const QString &serverIdHash)
{
    if (serverIdHash == uploadedBy)
        return;
    uploadedBy = serverIdHash;
    m_uploaderName.clear();
}

void ZemvoFileMetadata::setUploadedTime(const QDateTime &time)
{
    if (time == m_uploadedTime)
        return;
    m_uploadedTime = time;
    uploadedAt = time.toSecsSinceEpoch();
}

QString ZemvoFileMetadata::uploadedByName() { return cachedName(m_uploaderName, uploadedBy); }
QString ZemvoFileMetadata::pinnedByName() { return cachedName(m_pinnerName, pinnedBy); }
QString ZemvoFileMetadata::modifiedByName() { return cachedName(m_modifierName, modifiedBy); }
QDateTime ZemvoFileMetadata::uploadedTime() { return cachedTime(m_uploadedTime, uploadedAt); }
QDateTime ZemvoFileMetadata::pinnedTime() { return cachedTime(m_pinnedTime, pinnedAt); }
QDateTime ZemvoFileMetadata::modifiedTime() { return cachedTime(m_modifiedTime, modifiedAt); }

QString ZemvoFileMetadata::displayNameForUserHash(const QString &serverIdHash)
{
    if (serverIdHash.isEmpty())
        return QString();
    std::function<QString(const QString &)> resolver;
    {
        QMutexLocker locker(&g_resolverMutex);
        resolver = g_resolver;
    }
    return resolver ? resolver(serverIdHash) : QString();
}

void ZemvoFileMetadata::setUserDisplayNameResolver(std::function<QString(const QString &)> resolver)
{
    QMutexLocker locker(&g_resolverMutex);
    g_resolver = std::move(resolver);
}

void readFileMessageMetadata(ZemvoCore::FileInfo &entry, const MessageBody_File &file)
{
    if (file.has_filemetadata() && file.filemetadata().has_name())
        entry.name = ZemvoAppContext::filterIllegalCharacters(text(file.filemetadata().name()));
    readFileMetadata(entry.metadata, file);
    entry.index = -1;
}

void writeFileMessageMetadata(const ZemvoCore::FileInfo &entry, MessageBody_File *file)
{
    file->mutable_filemetadata()->set_name(bytes(ZemvoAppContext::filterIllegalCharacters(entry.name)));
    writeFileMetadata(entry.metadata, file);
}

void readFileMetadata(ZemvoFileMetadata &m, const MessageBody_File &file)
{
    if (file.has_filemetadata())
        readMeta(m, file.filemetadata());
    m.hasImageData = file.has_imagemetadata();
    if (m.hasImageData) {
        const MessageBody_File_ImageMeta &image = file.imagemetadata();
        m.isScreenshot = image.has_screenshotmeta();
        m.imageWidth = qint32(image.width());
        m.imageHeight = qint32(image.height());
    }
    m.hasAudioData = file.has_audiometadata();
    if (m.hasAudioData)
        m.audioDuration = qint64(file.audiometadata().duration());
}

void writeFileMetadata(const ZemvoFileMetadata &m, MessageBody_File *file)
{
    MessageBody_File_Metadata *meta = file->mutable_filemetadata();
    if (!m.comment.isEmpty())
        meta->set_comment(bytes(m.comment));
    meta->set_filehash(bytes(m.fileHash));
    meta->set_mimetype(bytes(m.mimeType));
    meta->set_size(quint64(m.size));
    if (!m.cloudLocations.isEmpty())
        writeCloudLocation(m.cloudLocations.first(), meta);
    writePeople(m, meta);
    if (m.hasImageData) {
        MessageBody_File_ImageMeta *image = file->mutable_imagemetadata();
        image->set_width(quint64(quint32(m.imageWidth)));
        image->set_height(quint64(quint32(m.imageHeight)));
        // Kept so that a screenshot stays one when its entry is written again.
        if (m.isScreenshot)
            image->mutable_screenshotmeta();
    } else if (m.hasAudioData) {
        file->mutable_audiometadata()->set_duration(quint64(m.audioDuration));
    }
}

void writeCloudLocation(const ZemvoCloudLocation &location, MessageBody_File_Metadata *meta)
{
    meta->set_guid(bytes(location.guid));
    meta->set_domain(bytes(location.domain));
    meta->set_key(location.key.toStdString());
}
