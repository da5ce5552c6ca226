/*
 * Puts a header with kind, account and creation time in front of backup content and checks it
 * before the content is used. wrap writes the header and unwrap compares it with what the caller
 * expects; openSealed adds decryption before that check and protobuf parsing after it. nextCreated
 * supplies creation values from one atomic counter per kind, shared by the threads of the process.
 */
#include "ZemvoBackupEnvelope.h"

#include "ZemvoRemoteSeal.h"
#include "ZemvoServicesLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <google/protobuf/message_lite.h>

#include <QCoreApplication>
#include <QtEndian>

#include <atomic>

namespace ZemvoBackupEnvelope {

namespace {

constexpr int kFixedSize = 12; // version, kind, creation, account length
constexpr quint8 kFirstProtobufByte = 0x08; // field 1, the lowest there is

std::atomic<qint64> lastCreated[4];

QString text(const char *source)
{
    return QCoreApplication::translate("ZemvoBackupEnvelope", source);
}

Opened refused(const char *why)
{
    Opened opened;
    opened.error = text(why);
    return opened;
}

} // namespace

// The account must fit the 16-bit length field: an empty one, or one over 65535 characters, yields
// an empty array, which callers must treat as failure.
QByteArray wrap(Kind kind, const QString &account, qint64 created, const QByteArray &content)
{
    const QByteArray name = account.toLatin1();
    if (name.isEmpty() || name.size() > 0xffff)
        return QByteArray();
    QByteArray out(kFixedSize, '\0');
    out[0] = char(formatVersion);
    out[1] = char(kind);
    qToBigEndian<qint64>(created, out.data() + 2);
    qToBigEndian<quint16>(quint16(name.size()), out.data() + 10);
    out.append(name);
    out.append(content);
    return out;
}

Opened unwrap(const QByteArray &plain, Kind kind, const QString &account, qint64 newestRestored)
{
    if (plain.isEmpty())
        return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup is empty and was not restored."));
    const quint8 first = quint8(plain.at(0));
    // A protobuf tag is the field number shifted left by three plus the wire type, so field 1
    // gives at least 8: a first byte of 0x0A means content without an envelope, 0x01 an envelope.
    if (first >= kFirstProtobufByte) {
        if (newestRestored > 0)
            return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup is older than the one restored before and was not restored."));
        Opened opened;
        opened.ok = opened.legacy = true;
        opened.content = plain;
        return opened;
    }
    // The fixed part must be complete before the length at byte 10 is read, and that length is
    // checked before the name is. A 64-character hash puts the content at byte 76.
    if (first != formatVersion || plain.size() < kFixedSize)
        return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup has a format this version does not know and was not restored."));
    const int nameSize = qFromBigEndian<quint16>(plain.constData() + 10);
    if (plain.size() < kFixedSize + nameSize)
        return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup has a format this version does not know and was not restored."));
    if (quint8(plain.at(1)) != quint8(kind))
        return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup is of another kind and was not restored."));
    if (account.isEmpty() || plain.mid(kFixedSize, nameSize) != account.toLatin1())
        return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup belongs to another account and was not restored."));
    const qint64 created = qFromBigEndian<qint64>(plain.constData() + 2);
    // An equal time passes, so the newest backup can be restored again.
    if (created < newestRestored)
        return refused(QT_TRANSLATE_NOOP("ZemvoBackupEnvelope", "The backup is older than the one restored before and was not restored."));
    Opened opened;
    opened.ok = true;
    opened.created = created;
    opened.content = plain.mid(kFixedSize + nameSize);
    return opened;
}

qint64 nextCreated(Kind kind, qint64 clockSeconds)
{
    std::atomic<qint64> &last = lastCreated[int(kind) & 3];
    // At least 1, because 0 stands for a backup without a creation time.
    const qint64 wanted = clockSeconds > 0 ? clockSeconds * 1000 : 1;
    qint64 seen = last.load();
    qint64 next = 0;
    // A second backup at clock second 5 wants 5000, sees 5000 and gets 5001. When another thread
    // stores first, the failed exchange reloads seen and the value is worked out again.
    do {
        next = qMax(wanted, seen + 1);
    } while (!last.compare_exchange_weak(seen, next));
    return next;
}

QString signedInAccount()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->getServerIDHash() : QString();
}

Opened openSealed(const QByteArray &sealed, Kind kind, qint64 newestRestored, google::protobuf::MessageLite *message,
                  const char *logLabel)
{
    message->Clear();
    QByteArray plain = ZemvoRemoteSeal::open(sealed);
    if (plain.isEmpty())
        return refused("The backup could not be decrypted.");
    Opened opened = unwrap(plain, kind, signedInAccount(), newestRestored);
    // Without an envelope both arrays can share one buffer; fill() detaches plain, so the content
    // survives until it is parsed and wiped below.
    plain.fill('\0');
    if (!opened.ok) {
        qCWarning(lcServices).noquote() << QLatin1String(logLabel) + QStringLiteral(": Error - ") + opened.error;
        return opened;
    }
    const bool parsed = message->ParseFromArray(opened.content.constData(), int(opened.content.size()));
    opened.content.fill('\0');
    opened.content.clear();
    if (!parsed) {
        message->Clear();
        return refused("The backup could not be read.");
    }
    return opened;
}

} // namespace ZemvoBackupEnvelope
