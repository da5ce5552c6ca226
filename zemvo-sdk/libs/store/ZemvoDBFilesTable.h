#pragma once

#include <QString>
#include <QStringList>

// Files the program failed to delete and must try again (state 0). Each
// operation holds the database mutex and runs on the calling thread's
// connection; SQL failures are logged and otherwise ignored.
class ZemvoDBFilesTable
{
public:
    // Inserts the entry, replacing one for the same file name.
    static void addEntry(const QString &fileName, int state);
    // File names with the state, in the order the database returns them;
    // empty without touching the database while this thread's store is
    // not open.
    static QStringList getEntries(int state);
    static void deleteEntry(const QString &fileName);
};
