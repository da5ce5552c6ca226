#pragma once

#include <QByteArray>
#include <QString>

// User data is private from the moment it exists: folders 0700, files 0600.
// The process's creation mask is narrowed once, before the data directory
// is made, so every file written later (the store, its key file, caches,
// logs, settings, QSaveFile's temporary and final files) is created 0600 by
// the call that creates it, never widened and narrowed afterwards.
namespace ZemvoPrivateFiles {

constexpr unsigned folderMode = 0700;
constexpr unsigned fileMode = 0600;

// Sets the creation mask to 077; idempotent.
void restrictNewFiles();
// Creates the folder and any missing parents 0700 (each by the mkdir that
// makes it); true when the folder exists afterwards. Folders that already
// exist are left as they are: a parent, or a data location the user names,
// may be the user's home or another folder that is not the program's.
bool makeFolder(const QString &path);
// Narrows an existing folder the program made in an older start, when it is
// a real folder (no link) of this user open to others, to 0700.
void narrowOwnFolder(const QString &path);
// A folder that is the program's own (inside its data location): created
// 0700 when missing, else narrowed as above; true when it exists afterwards.
bool makeOwnFolder(const QString &path);
// A folder only this user can enter: created 0700 if missing, else accepted
// only when it is a real folder (no link) owned by this user with mode 0700.
bool isOwnPrivateFolder(const QString &path);
// Replaces the file whole with the bytes: they go to a fresh temporary file
// beside it, created 0600 by the open that makes it (whatever the creation
// mask), flushed to disk and renamed over the path, so a reader sees the
// old content or the new, never a part. False, leaving the old file, when
// any step fails.
bool writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace ZemvoPrivateFiles
