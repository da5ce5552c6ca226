/*
 * Formats the record of a backup or restore as one multi-line text and sends it to the debug log;
 * logReport relies on reportText returning an empty string when there is nothing to report.
 */
#include "DeviceTransferStats.h"

#include "ZemvoServicesLog.h"

#include <QDebug>

namespace {

// The line break comes first, so rows can be appended to the heading and the text ends without a
// trailing break.
QString row(const char *label, const QString &value)
{
    return QStringLiteral("\n\t") + QLatin1String(label) + value;
}

QString bytes(quint64 size)
{
    return QString::number(size) + QStringLiteral(" bytes");
}

QString ms(qint64 value)
{
    return QString::number(value) + QStringLiteral("ms");
}

} // namespace

QString DeviceTransferStats::reportText() const
{
    if (kind != Backup && kind != Restore)
        return QString();
    const bool backup = kind == Backup;
    // The share saved by compression: 1000 bytes packed into 250 give a ratio of 0.25 and print
    // 75%, while output larger than its input gives a negative figure. A backupSize of 0 skips the
    // division.
    const double ratio = backupSize ? double(compressedSize) / double(backupSize) : 0.0;
    const double compressionPercent = (1.0 - ratio) * 100.0;
    QString text = backup ? QStringLiteral("DEVICE BACKUP : backup completed - ")
                          : QStringLiteral("DEVICE RESTORE : restore completed - ");
    text += startTime.toString(Qt::TextDate);
    text += row("Platform               : ", platform);
    text += row("Contacts               : ", QString::number(contacts));
    text += row("1:1   Conversations    : ", QString::number(oneToOneConvos));
    text += row("Room  Conversations    : ", QString::number(rooms));
    text += row("Group Conversations    : ", QString::number(groups));
    text += row("Total Messages         : ", QString::number(messages));
    text += row("Root Keys Size         : ", bytes(rootKeysSize));
    text += row("Backup Size            : ", bytes(backupSize));
    text += row("Backup Compressed Size : ", bytes(compressedSize) + QStringLiteral(" (compression ratio ")
                                                 + QString::number(compressionPercent) + QStringLiteral("%)"));
    text += row("Backup Encrypted Size  : ", bytes(encryptedSize));
    // The phases are numbered in backup order, so a restore fills them backwards: decryption goes
    // to phase3Ms, then decompression to phase2Ms.
    text += row(backup ? "Backup Elapsed         : " : "Restore Elapsed        : ", ms(phase1Ms));
    text += row(backup ? "Compression Elapsed    : " : "Decompression Elapsed  : ", ms(phase2Ms));
    text += row(backup ? "Encryption Elapsed     : " : "Decryption Elapsed     : ", ms(phase3Ms));
    text += row("Total Elapsed          : ", ms(phase1Ms + phase2Ms + phase3Ms));
    return text;
}

void DeviceTransferStats::logReport() const
{
    const QString text = reportText();
    // Without noquote() the QString would be logged in quotes, with its line breaks and tabs
    // escaped.
    if (!text.isEmpty())
        qCDebug(lcServices).noquote().nospace() << text;
}
