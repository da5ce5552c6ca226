#pragma once

// The program's identity (product, organisation, platform, version and
// build) and the conversation-kind test several parts of the program share.
// No state; callable from any thread.

#include <QString>

QString productName();      // "ZemvoEnterprise"
QString organisationName(); // "Zemvo, LLC"
QString platformName();     // "Windows": the platform the server knows this client as
// The system this copy runs on, as a person reads it: the distribution's
// name and the processor, e.g. "Debian GNU/Linux 12 (bookworm), x86_64".
QString runningSystemName();
// "5.98.4"; with the prefix "v5.98.4".
QString versionString(bool withPrefix);
// "build 1"; without the word the build number in three digits, "001".
QString buildString(bool withWord);
// "5.98.4 001", what the update check sends.
QString machineVersion();
void versionNumbers(int &major, int &minor, int &patch, int &build);
// major * 1000000 + minor * 10000 + patch * 100 + build: 5980401.
int versionNumber();
// The start-up kind main hands to the runtime after the names: 1.
int startupKind();

// The kind of a conversation from its vGroupID: 1 for a secure room ("S"),
// 2 for a group ("G"), 0 for anything else (one-to-one), also for "".
int vgroupIdType(const QString &vGroupID);
