#pragma once

#include <QByteArray>
#include <QString>

class ConvoBackup;

// The server's copy of the conversation list: a ConvoBackup message in a
// backup envelope of the conversations kind (ZemvoBackupEnvelope), sealed
// for the account's devices (ZemvoRemoteSeal). These functions are the
// payload's format; filling and restoring the conversations is the store's.
namespace ZemvoConvoBackupPayload {

// The sealed serialised message, created at `created`; empty when it
// cannot be made.
QByteArray seal(const ConvoBackup &backup, qint64 created);

struct Opened {
    bool ok = false;
    qint64 created = 0; // 0 for a backup written before the envelope
    QString error;      // why it was refused; empty when it opened
};
// Opens and parses a payload for the signed-in account; refuses another
// kind, another account and one older than newestRestored (*backup
// cleared).
Opened open(const QByteArray &payload, qint64 newestRestored, ConvoBackup *backup);

} // namespace ZemvoConvoBackupPayload

// The server's copy of the current conversations (no messages) for the
// version, sealed; empty when it cannot be made.
QByteArray serializeConvoBackup(quint64 version);
// Opens, parses and restores a downloaded copy (the rooms' state-recovery
// data are left unapplied), and remembers it as the newest restored; false,
// with nothing restored and *error set, when any step fails.
bool restoreConvoBackupPayload(const QByteArray &payload, QString *error = nullptr);
