#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

// What a device backup or its restore did, for the one report written when
// it completes: counts of what it carried, the sizes after each step and
// the time each step took. A plain value; the backup job owns its record,
// the device-link flow owns the restore's and lends it to the load job.
struct DeviceTransferStats {
    enum Kind { None = 0, Backup = 1, Restore = 2 };

    int result = 0; // 1 after the last fill or restore step succeeded
    QString errorText;
    QElapsedTimer timer;
    int kind = None;
    qint64 contactVersion = 0;
    QDateTime startTime;
    QString platform; // "platformName, platformVersion" of the conversations
    int contacts = 0;
    int oneToOneConvos = 0;
    int rooms = 0;
    int groups = 0;
    int messages = 0;
    // Backup: serialisation, compression, encryption. Restore: restore,
    // decompression, decryption.
    qint64 phase1Ms = 0;
    qint64 phase2Ms = 0;
    qint64 phase3Ms = 0;
    quint64 rootKeysSize = 0;
    quint64 backupSize = 0;
    quint64 compressedSize = 0;
    quint64 encryptedSize = 0;

    // The report text of a backup or restore; empty for kind None.
    QString reportText() const;
    // Writes reportText() as one debug message (nothing for kind None).
    void logReport() const;
};
