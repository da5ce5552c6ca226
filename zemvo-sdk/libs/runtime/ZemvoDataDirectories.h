#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

class QFile;

// The data directory and its working folders. setupDataDirectories runs once
// on the GUI thread during runtime construction, before any other thread
// exists; afterwards the values are only read, from any thread, unlocked.

// An empty location selects the platform's application data location.
void setupDataDirectories(const QString &dataLocation);

QString getDataLocation(); // with a trailing "/"
QString getDataFilePath(const QString &fileName);
QFile *newDataFile(const QString &fileName); // not opened; the caller owns it
QStringList listDataFiles();                 // plain files only, unsorted

const QDir &getTempDir();
const QDir &getVerifyDir();
const QDir &getAttachmentsDir();
const QDir &getPreviewDir();
const QDir &getShredderDir();
const QDir &getMinidumpDir();
