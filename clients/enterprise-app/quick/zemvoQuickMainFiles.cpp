// The window's file signals, handed to the window's file transfers.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "WindowFileTransfers.h"

WindowFileTransfers *zemvoQuickMain::fileTransfers()
{
    if (!m_fileTransfers)
        m_fileTransfers = new WindowFileTransfers(this);
    return m_fileTransfers;
}

void zemvoQuickMain::fileDropped(QVariant urls)
{
    fileTransfers()->dropFiles(urls, m_convoActivator ? m_convoActivator->vgroupID() : QString());
}

void zemvoQuickMain::slotDownloadFile(QString guid, QString domain, QString key, QString defaultName)
{
    fileTransfers()->download(guid, domain, key, defaultName, false);
}

void zemvoQuickMain::slotOpenFile(QString guid, QString domain, QString key, QString defaultName)
{
    fileTransfers()->download(guid, domain, key, defaultName, true);
}

void zemvoQuickMain::slotRetryUpload(QString guid)
{
    fileTransfers()->retryUpload(guid);
}
