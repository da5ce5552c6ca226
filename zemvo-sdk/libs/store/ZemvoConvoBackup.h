#pragma once

#include <QString>

#include <google/protobuf/repeated_field.h>

class ConvoBackup;
class ConvoBackup_ConvoInfo;
class ConvoBackup_Message;
class ConvoBackup_RoomInfo;

namespace ZemvoCore {

class ZemvoConvo;
class ZemvoMessage;

// What a conversation backup or restore did; the caller's transfer
// statistics take it over.
struct ZemvoConvoBackupResult {
    bool success = false;
    QString errorText;
    QString platform; // "platformName, platformVersion"
    int oneToOneConvos = 0;
    int rooms = 0;
    int groups = 0;
    int messages = 0;
};

// The platform texts a backup carries: the runtime's platform name
// ("Windows", what every peer of this format expects) and version text
// ("v<version> build <number>"), as the program's main handed them over.
QString backupPlatformName();
QString backupPlatformVersion();

using ConvoBackupMessages = google::protobuf::RepeatedPtrField<ConvoBackup_Message>;

// ---- backup: the live conversations into a ConvoBackup ----
// skipMessages: no messages at all (the server's copy); includeMessages
// false keeps only the rooms' control messages that have a sync event.
bool fillConvoBackup(ConvoBackup *backup, bool skipMessages, quint64 version, bool includeMessages,
                     ZemvoConvoBackupResult &result);
bool fillConvoBackupConvoInfo(ZemvoConvo *convo, ConvoBackup_ConvoInfo *info, bool skipMessages,
                              bool includeMessages, ZemvoConvoBackupResult &counters, QString &errorText);
bool fillConvoBackupRoomInfo(ZemvoConvo *convo, ConvoBackup_RoomInfo *info, bool skipMessages, bool includeMessages,
                             ZemvoConvoBackupResult &counters, QString &errorText);
bool backupConvoMessages(ZemvoConvo *convo, ConvoBackup_ConvoInfo *info, int &count, QString &errorText);
bool backupRoomMessages(ZemvoConvo *convo, ConvoBackup_RoomInfo *info, bool includeMessages, int &count,
                        QString &errorText);
bool backupConvoMessage(ZemvoConvo *convo, ZemvoMessage *message, ConvoBackup_ConvoInfo *info, int &count,
                        QString &errorText);
bool backupRoomMessage(ZemvoConvo *convo, ZemvoMessage *message, ConvoBackup_RoomInfo *info, bool includeMessages,
                       int &count, QString &errorText);

// ---- restore: conversations, rooms and messages from a ConvoBackup ----
// The whole backup is checked first and then written in one transaction:
// a backup with a record that cannot be restored changes nothing, and a
// write that fails rolls every restored row back and lists nothing.
// Conversations already stored here are kept as they are. skipRoomState:
// the rooms' state-recovery data are not applied (the server's copy).
bool restoreConvoBackup(const ConvoBackup &backup, ZemvoConvoBackupResult &result, bool skipRoomState);
bool restoreConvoInfo(const ConvoBackup_ConvoInfo &info, ZemvoConvoBackupResult &counters, QString &errorText);
bool restoreRoomInfo(const ConvoBackup_RoomInfo &info, ZemvoConvoBackupResult &counters, QString &errorText,
                     bool skipRoomState);
// The fields every message restored from a backup takes from its record:
// its conversation (by vGroupID), body, expiry, burn-on-read and star; the
// body is parsed with its display texts. Used by the record constructors.
void applyBackupRecord(ZemvoMessage *message, const ConvoBackup_Message &record);

bool restoreConvoMessages(ZemvoConvo *convo, const ConvoBackupMessages &messages, int &count, QString &errorText);
bool restoreRoomMessages(ZemvoConvo *convo, const ConvoBackupMessages &messages, int &count, QString &errorText);

} // namespace ZemvoCore
