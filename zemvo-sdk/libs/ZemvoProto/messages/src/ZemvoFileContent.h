#pragma once

#include "MessageBody.pb.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Where one encrypted copy of a file lies and the key that opens it.
struct ZemvoFileLocation
{
    QString guid;
    QString domain;
    QByteArray key; // cipher byte followed by the key bytes

    bool operator==(const ZemvoFileLocation &o) const { return guid == o.guid && domain == o.domain && key == o.key; }
};

// The fields of one file attachment as MessageBody.File carries them.
struct ZemvoFileFields
{
    QString mimeType;
    QString name;
    quint64 size = 0;
    QString comment;
    QString fileHash;
    QList<ZemvoFileLocation> locations; // the message carries the first
    QString uploadedByUser;
    quint64 uploadedTimestamp = 0; // seconds
    QString pinnedByUser;
    quint64 pinnedTimestamp = 0;
    QString modifiedByUser;
    quint64 modifiedTimestamp = 0;
    bool isImage = false;
    quint64 width = 0;
    quint64 height = 0;
    bool isScreenshot = false;
    bool isAudio = false;
    quint64 durationMs = 0;
};

// Rules of the file content of a message (type 6000), shared by the
// pinned-file vault and room cover images.
class ZemvoFileContent
{
public:
    enum Cipher : char { CipherAesGcm = 0, CipherAesCtr = 1 };
    static constexpr int KeyBytes = 32;

    static void write(MessageBody_File &file, const ZemvoFileFields &fields);
    static ZemvoFileFields read(const MessageBody_File &file);

    // Removes every U+202E (right-to-left override), logging each one.
    static QString filteredName(const QString &name);

    // Times past 2019-01-01 counted in milliseconds are brought to seconds.
    static quint64 normalisedTime(quint64 timestamp);

    // The key form the crypto library takes: cipher byte, then at least 32
    // key bytes of which the first 32 are used. False for anything else.
    static bool parseKey(const QByteArray &key, Cipher *cipher, QByteArray *keyBytes);
    static QByteArray makeKey(Cipher cipher, const QByteArray &keyBytes);

    // The name of a new upload: a fresh upper-case UUID without braces.
    static QString newUploadGuid();
};
