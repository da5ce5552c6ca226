#pragma once

#include <QString>

// The platform name and the application's version text that the program's
// main hands to the runtime once it has started ("Windows" and "v5.98.4
// build 1"); the device and conversation backups write them. Set on the GUI
// thread, read on the database worker: guarded by a mutex. Empty until set.
class ZemvoPlatformTexts
{
public:
    static void set(const QString &platformName, const QString &versionText);
    static QString platformName();
    static QString versionText();
};
