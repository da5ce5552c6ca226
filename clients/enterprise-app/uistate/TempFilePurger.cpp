#include "TempFilePurger.h"

#include "ZemvoAppContext.h"
#include "ZemvoDBFilesTable.h"
#include "ZemvoDataDirectories.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

// Files whose row has this flag wait to be removed.
constexpr int pendingRemoval = 0;

qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

TempFilePurger::TempFilePurger(Clock clock) : m_clock(clock ? clock : &monotonicMs) {}

qint64 TempFilePurger::now() const
{
    return m_clock();
}

void TempFilePurger::purgeTempFiles(bool force)
{
    // Files only: the attachment, preview and verify folders live inside
    // the temporary folder and keep what is still in use.
    if (!m_firstDone) {
        m_firstDone = true;
        const QStringList all{QStringLiteral("*")};
        ZemvoAppContext::cleanupDirectory(getTempDir(), all, false, firstPurgeAgeSeconds);
        ZemvoAppContext::cleanupDirectory(getVerifyDir(), all, false, firstPurgeAgeSeconds);
        ZemvoAppContext::cleanupDirectory(getAttachmentsDir(), {QStringLiteral("*_tmp")}, false, firstPurgeAgeSeconds);
    }
    if (!force && m_lastPurge >= 0 && now() - m_lastPurge <= purgeIntervalMs)
        return;
    ZemvoAppContext::cleanupDirectory(getPreviewDir(), {QStringLiteral("Preview*")}, true,
                                      force ? -1 : previewAgeSeconds);
    removeListedFiles();
    if (m_images)
        m_images->clearImages(force);
    m_lastPurge = now();
}

// A file that cannot be removed keeps its row and is tried again next time.
void TempFilePurger::removeListedFiles()
{
    for (const QString &name : ZemvoDBFilesTable::getEntries(pendingRemoval)) {
        if (QFile::remove(name) || !QFile::exists(name))
            ZemvoDBFilesTable::deleteEntry(name);
    }
}
