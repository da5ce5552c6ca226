#include "ZemvoDataDirectories.h"

#include "ZemvoPrivateFiles.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
struct DataDirectories {
    QString root;
    QDir temp, verify, attachments, preview, shredder, minidump;
};

DataDirectories &dirs()
{
    static DataDirectories instance;
    return instance;
}

// Creates `name` inside `parent` when missing, and narrows it when an older
// start left it open to others: the folders inside the data location are
// the program's own. Failures leave a QDir naming a folder that does not
// exist, which later file operations report.
QDir ensureFolder(const QString &parent, const QString &name)
{
    const QString path = parent + QLatin1Char('/') + name;
    ZemvoPrivateFiles::makeOwnFolder(path);
    return QDir(path);
}

// Before this layout existed, attachments were stored in the root under
// GUID-like names; the first start with the layout removes them.
void removeOldAttachments(const QString &root)
{
    const QFileInfoList old = QDir(root).entryInfoList({QStringLiteral("*-*-*-*-*")}, QDir::Files | QDir::NoDotAndDotDot);
    if (old.isEmpty())
        return;
    qCDebug(lcRuntime) << "Removing old attachments:";
    for (const QFileInfo &file : old) {
        qCDebug(lcRuntime) << "Removing file:" << file.absoluteFilePath();
        QFile::remove(file.absoluteFilePath());
    }
}
}

void setupDataDirectories(const QString &dataLocation)
{
    DataDirectories &d = dirs();
    QString root = dataLocation.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                          : dataLocation;
    while (root.size() > 1 && (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'))))
        root.chop(1);
    d.root = root;
    ZemvoPrivateFiles::restrictNewFiles();
    ZemvoPrivateFiles::makeFolder(root);
    d.temp = ensureFolder(root, QStringLiteral("temp"));
    const bool hadAttachments = QDir(d.temp.absolutePath() + QStringLiteral("/attachments")).exists();
    const QString temp = d.temp.absolutePath();
    d.verify = ensureFolder(temp, QStringLiteral("verify"));
    d.attachments = ensureFolder(temp, QStringLiteral("attachments"));
    d.preview = ensureFolder(temp, QStringLiteral("preview"));
    d.shredder = ensureFolder(temp, QStringLiteral("shredder"));
    d.minidump = ensureFolder(root, QStringLiteral("minidump"));
    if (!hadAttachments)
        removeOldAttachments(root);
}

QString getDataLocation()
{
    return dirs().root + QLatin1Char('/');
}

QString getDataFilePath(const QString &fileName)
{
    return dirs().root + QLatin1Char('/') + fileName;
}

QFile *newDataFile(const QString &fileName)
{
    return new QFile(getDataFilePath(fileName));
}

QStringList listDataFiles()
{
    return QDir(dirs().root).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

const QDir &getTempDir() { return dirs().temp; }
const QDir &getVerifyDir() { return dirs().verify; }
const QDir &getAttachmentsDir() { return dirs().attachments; }
const QDir &getPreviewDir() { return dirs().preview; }
const QDir &getShredderDir() { return dirs().shredder; }
const QDir &getMinidumpDir() { return dirs().minidump; }
