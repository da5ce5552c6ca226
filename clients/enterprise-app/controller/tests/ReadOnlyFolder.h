#pragma once

// A folder in which the calling thread can create no file while the
// object holds it (new files, and so a file written aside and renamed over
// an old one, fail). Root ignores a folder's mode: for root the folder is
// bound read-only over itself in a mount namespace of the calling thread's
// own; everyone else gets the folder's mode. refusesWrites tells whether it
// took.

#include <QString>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path);
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    ~ReadOnlyFolder();

    bool refusesWrites() const;
    void release();

private:
    bool bindReadOnly() const;

    QString m_path;
    bool m_mounted = false;
    bool m_moded = false;
};
