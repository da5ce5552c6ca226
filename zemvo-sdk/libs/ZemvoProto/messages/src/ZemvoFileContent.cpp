/*
 * Converts file attachments between ZemvoFileFields and the protobuf form, and checks or builds
 * the keys that open them. Both directions pass names through filteredName, while read alone
 * brings times to seconds and drops a location whose key parseKey refuses. The round trip is not
 * exact: only the first location is carried, and a user without a time, or a time without a user,
 * is not written.
 */
#include "ZemvoFileContent.h"

#include "ZemvoProtoLog.h"

#include <QUuid>

#include <functional>

namespace {

// 2019-01-01 00:00:00 UTC in milliseconds.
constexpr quint64 kMillisecondsThreshold = 1546300800000ull;

void writeUserTime(const QString &user, quint64 time, const std::function<void(const std::string &, quint64)> &set)
{
    if (!user.isEmpty() && time != 0)
        set(user.toStdString(), time);
}

QString str(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace

void ZemvoFileContent::write(MessageBody_File &file, const ZemvoFileFields &fields)
{
    // Optional fields skipped below must end up absent, not left over from an earlier use of the
    // message.
    file.Clear();
    MessageBody_File_Metadata *meta = file.mutable_filemetadata();
    meta->set_mimetype(fields.mimeType.toStdString());
    meta->set_name(filteredName(fields.name).toStdString());
    meta->set_size(fields.size);
    meta->set_filehash(fields.fileHash.toStdString());
    if (!fields.comment.isEmpty())
        meta->set_comment(fields.comment.toStdString());
    if (!fields.locations.isEmpty()) {
        const ZemvoFileLocation &first = fields.locations.first();
        meta->set_guid(first.guid.toStdString());
        meta->set_domain(first.domain.toStdString());
        meta->set_key(first.key.toStdString());
    }
    writeUserTime(fields.uploadedByUser, fields.uploadedTimestamp, [meta](const std::string &u, quint64 t) {
        meta->set_uploadedbyuser(u);
        meta->set_uploadedtimestamp(t);
    });
    writeUserTime(fields.pinnedByUser, fields.pinnedTimestamp, [meta](const std::string &u, quint64 t) {
        meta->set_pinnedbyuser(u);
        meta->set_pinnedtimestamp(t);
    });
    writeUserTime(fields.modifiedByUser, fields.modifiedTimestamp, [meta](const std::string &u, quint64 t) {
        meta->set_modifiedbyuser(u);
        meta->set_modifiedtimestamp(t);
    });
    // An image wins if both flags are set, so a file read with both kinds of metadata is written
    // back without its audio part.
    if (fields.isImage) {
        file.mutable_imagemetadata()->set_width(fields.width);
        file.mutable_imagemetadata()->set_height(fields.height);
    } else if (fields.isAudio) {
        file.mutable_audiometadata()->set_duration(fields.durationMs);
    }
}

ZemvoFileFields ZemvoFileContent::read(const MessageBody_File &file)
{
    ZemvoFileFields fields;
    const MessageBody_File_Metadata &meta = file.filemetadata();
    fields.mimeType = str(meta.mimetype());
    fields.name = filteredName(str(meta.name()));
    fields.size = meta.size();
    fields.comment = str(meta.comment());
    fields.fileHash = str(meta.filehash());
    // A key not in the crypto library's form could never open the file.
    if (meta.has_guid() && meta.has_key() && parseKey(QByteArray::fromStdString(meta.key()), nullptr, nullptr))
        fields.locations.append({str(meta.guid()), str(meta.domain()), QByteArray::fromStdString(meta.key())});
    fields.uploadedByUser = str(meta.uploadedbyuser());
    fields.uploadedTimestamp = normalisedTime(meta.uploadedtimestamp());
    fields.pinnedByUser = str(meta.pinnedbyuser());
    fields.pinnedTimestamp = normalisedTime(meta.pinnedtimestamp());
    fields.modifiedByUser = str(meta.modifiedbyuser());
    fields.modifiedTimestamp = normalisedTime(meta.modifiedtimestamp());
    fields.isImage = file.has_imagemetadata();
    if (fields.isImage) {
        fields.width = file.imagemetadata().width();
        fields.height = file.imagemetadata().height();
        fields.isScreenshot = file.imagemetadata().has_screenshotmeta();
    }
    fields.isAudio = file.has_audiometadata();
    // Without audio metadata this reads protobuf's default instance, so no presence check is
    // needed.
    fields.durationMs = file.audiometadata().duration();
    return fields;
}

QString ZemvoFileContent::filteredName(const QString &name)
{
    // This character reverses the display direction: "photo", U+202E, "gpj.exe" shows as
    // photoexe.jpg and hides the real ending.
    const QChar rlo(0x202E);
    if (!name.contains(rlo))
        return name;
    // One pass and one line per name, however many the name holds.
    QString filtered = name;
    filtered.remove(rlo);
    qCWarning(zemvoProtoLog) << "FILTERING ILLEGAL CHARACTER: RLO (U+202E)";
    return filtered;
}

quint64 ZemvoFileContent::normalisedTime(quint64 timestamp)
{
    // 1700000000000 becomes 1700000000, while values up to and including the threshold pass
    // unchanged. Read as seconds, the threshold lies tens of thousands of years ahead, so no
    // realistic time in seconds is divided.
    return timestamp > kMillisecondsThreshold ? timestamp / 1000 : timestamp;
}

bool ZemvoFileContent::parseKey(const QByteArray &key, Cipher *cipher, QByteArray *keyBytes)
{
    // At least 33 bytes, which also makes at(0) and mid below valid. A 40-byte key passes, with
    // its last 7 bytes ignored. Both outputs may be null and are written only once the key has
    // passed.
    if (key.size() < 1 + KeyBytes)
        return false;
    const char kind = key.at(0);
    if (kind != CipherAesGcm && kind != CipherAesCtr)
        return false;
    if (cipher)
        *cipher = static_cast<Cipher>(kind);
    if (keyBytes)
        *keyBytes = key.mid(1, KeyBytes);
    return true;
}

QByteArray ZemvoFileContent::makeKey(Cipher cipher, const QByteArray &keyBytes)
{
    // Stricter than parseKey: exactly 32 bytes, giving 33 with the cipher byte. The empty result
    // for other lengths is one that parseKey refuses.
    if (keyBytes.size() != KeyBytes)
        return QByteArray();
    return QByteArray(1, cipher) + keyBytes;
}

QString ZemvoFileContent::newUploadGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
