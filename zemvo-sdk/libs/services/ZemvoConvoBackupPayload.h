#pragma once

#include <QByteArray>

class ConvoBackup;

// The server's copy of the conversation list: a ConvoBackup message sealed
// for the account's devices (ZemvoRemoteSeal). These two functions are the
// payload's format; filling and restoring the conversations is the store's.
namespace ZemvoConvoBackupPayload {

// The sealed serialised message; empty when it cannot be made.
QByteArray seal(const ConvoBackup &backup);
// False (and *backup cleared) for a payload that does not open or parse.
bool open(const QByteArray &payload, ConvoBackup *backup);

} // namespace ZemvoConvoBackupPayload

// The server's copy of the current conversations (no messages) for the
// version, sealed; empty when it cannot be made.
QByteArray serializeConvoBackup(quint64 version);
// Opens, parses and restores a downloaded copy (the rooms' state-recovery
// data are left unapplied); false, with nothing restored, when any step
// fails.
bool restoreConvoBackupPayload(const QByteArray &payload);
