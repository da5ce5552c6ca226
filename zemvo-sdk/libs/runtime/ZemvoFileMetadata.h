#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

class MessageBody_File;
class MessageBody_File_Metadata;

// Where an attachment's encrypted bytes are stored.
struct ZemvoCloudLocation {
    QString guid;
    QString domain;
    QByteArray key;
    qint32 state = 0; // 1 for a location read from a message
};

// One file attachment's metadata, converted to and from MessageBody.File.
// Times are seconds since the epoch; the display names and date-times are
// caches filled on first use.
class ZemvoFileMetadata
{
public:
    QString mimeType;
    qint64 size = 0;
    QList<ZemvoCloudLocation> cloudLocations;
    QString comment;
    bool hasImageData = false;
    bool hasAudioData = false;
    qint32 imageWidth = 0;
    qint32 imageHeight = 0;
    qint64 audioDuration = 0;
    QString fileHash;
    bool isScreenshot = false;
    QString uploadedBy;
    qint64 uploadedAt = 0;
    QString pinnedBy;
    qint64 pinnedAt = 0;
    QString modifiedBy;
    qint64 modifiedAt = 0;

    void setUploadedByUser(const QString &serverIdHash);
    void setUploadedTime(const QDateTime &time);
    QString uploadedByName();
    QString pinnedByName();
    QString modifiedByName();
    QDateTime uploadedTime();
    QDateTime pinnedTime();
    QDateTime modifiedTime();

    // Display name of the user with this server id hash (the user id as a
    // last resort), empty for an empty hash or an unknown user. The runtime
    // installs the store's look-up; without it every name is empty.
    static QString displayNameForUserHash(const QString &serverIdHash);
    static void setUserDisplayNameResolver(std::function<QString(const QString &)> resolver);

private:
    QString m_uploaderName, m_pinnerName, m_modifierName;
    QDateTime m_uploadedTime, m_pinnedTime, m_modifiedTime;
};

namespace ZemvoCore {
// One attachment of a file message.
struct FileInfo {
    QString name; // without U+202E
    ZemvoFileMetadata metadata;
    QList<ZemvoFileMetadata> otherMetadata;
    qint32 index = -1; // -1 when read from a message
};
using FileInfoList = QList<FileInfo>;
} // namespace ZemvoCore

Q_DECLARE_METATYPE(ZemvoCore::FileInfo)
Q_DECLARE_METATYPE(ZemvoCore::FileInfoList)

// Registers FileInfo and FileInfoList under both their names.
void registerFileInfoMetaTypes();

void readFileMessageMetadata(ZemvoCore::FileInfo &entry, const MessageBody_File &file);
void writeFileMessageMetadata(const ZemvoCore::FileInfo &entry, MessageBody_File *file);
void readFileMetadata(ZemvoFileMetadata &metadata, const MessageBody_File &file);
void writeFileMetadata(const ZemvoFileMetadata &metadata, MessageBody_File *file);
void writeCloudLocation(const ZemvoCloudLocation &location, MessageBody_File_Metadata *metadata);
