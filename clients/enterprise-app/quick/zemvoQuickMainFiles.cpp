// The window's file signals, handed to the window's file transfers.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "DashboardData.h"
#include "FileSharePrepareModel.h"
#include "Settings.h"
#include "WindowFileTransfers.h"
#include "ZemvoImageProvider.h"

#include <QQmlContext>
#include <QQmlApplicationEngine>

// The staging of files for the share dialog, with its previews. The file
// preference is switched on here: the drop area and the file button show
// only while it is on.
void zemvoQuickMain::createFileSharePreparation()
{
    if (m_settings)
        m_settings->setFileTransfer(true);
    m_filePrepareModel = new FileSharePrepareModel(this);
    m_engine->addImageProvider(QStringLiteral("filePrepareImgServer"), m_filePrepareModel->takeImageProvider());
    m_rootContext->setContextProperty(QStringLiteral("filePrepareModel"), m_filePrepareModel);
    // From the start, so that the uploads a closed or killed run left go on
    // once signed in, and are sent when stored.
    fileTransfers();
    if (m_dashboard)
        connect(m_dashboard, &DashboardData::loginCompletedChanged, m_fileTransfers, [this] {
            if (m_dashboard && m_dashboard->loginCompleted())
                m_fileTransfers->resumeUploads();
        });
}

WindowFileTransfers *zemvoQuickMain::fileTransfers()
{
    if (!m_fileTransfers)
        m_fileTransfers = new WindowFileTransfers(this, m_filePrepareModel);
    return m_fileTransfers;
}

void zemvoQuickMain::fileDropped(QVariant urls)
{
    fileTransfers()->dropFiles(urls, m_convoActivator ? m_convoActivator->vgroupID() : QString());
}

void zemvoQuickMain::imagePasted(const QVariant &urls)
{
    fileTransfers()->dropFiles(urls, m_convoActivator ? m_convoActivator->vgroupID() : QString(), true);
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

void zemvoQuickMain::slotCancelUpload(QString guid)
{
    fileTransfers()->cancel(guid, true);
}

void zemvoQuickMain::slotCancelDownload(QString guid)
{
    fileTransfers()->cancel(guid, false);
}

void zemvoQuickMain::slotRetryDownload(QString guid)
{
    fileTransfers()->retryDownload(guid);
}
