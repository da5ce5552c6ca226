// The people lists of the window: the contact directory ("directoryModel")
// with its server search, the paged network directory
// ("directoryIndexSourceModel", shown through "directoryIndexModel") and
// the user-name helper that forwards the directory search, and the invite
// list ("inviteModel").
#include "zemvoQuickMain.h"

#include "DeviceCodeQrProvider.h"
#include "DirectoryIndexModel.h"
#include "InviteListModel.h"
#include "SortedFilteredDirectoryIndexModel.h"
#include "UserImageStore.h"
#include "UsernameValidatorHelper.h"
#include "ZemvoUserDirectoryModel.h"

#include "ZemvoUser.h"
#include "ZemvoUserList.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

void zemvoQuickMain::createPeopleModels()
{
    UserImageStore::setProvider(m_imageServer);
    m_directory = new ZemvoUserDirectoryModel(this);
    connect(m_directory, &ZemvoUserDirectoryModel::signalUserChanged, this, &zemvoQuickMain::slotUserChanged);
    ZemvoUserDirectoryModel::setApplicationDirectory(m_directory);
    m_rootContext->setContextProperty(QStringLiteral("directoryModel"), m_directory);
    m_directoryIndex = new DirectoryIndexModel(this);
    m_sortedDirectoryIndex = new SortedFilteredDirectoryIndexModel(this);
    m_sortedDirectoryIndex->setSourceModel(m_directoryIndex);
    m_rootContext->setContextProperty(QStringLiteral("directoryIndexSourceModel"), m_directoryIndex);
    m_rootContext->setContextProperty(QStringLiteral("directoryIndexModel"), m_sortedDirectoryIndex);
    m_usernameValidator = new UsernameValidatorHelper(this);
    m_usernameValidator->setDirectoryModel(m_directory);
    m_rootContext->setContextProperty(QStringLiteral("usernameValidatorHelper"), m_usernameValidator);
    // Nothing reads the system's contacts: the contact finder's invite list
    // stays empty and says so.
    m_inviteModel = new InviteListModel(this);
    m_inviteModel->setLoadStatus(QStringLiteral("unavailable"));
    m_rootContext->setContextProperty(QStringLiteral("inviteModel"), m_inviteModel);
    // The key-verification card draws the security code's QR text (public
    // base-32 text) with the device codes' provider.
    if (m_engine && !m_engine->imageProvider(QStringLiteral("devicecode")))
        m_engine->addImageProvider(QStringLiteral("devicecode"), new DeviceCodeQrProvider);
}

void zemvoQuickMain::attachPeopleModels()
{
    m_inviteModel->setLoadStatus(QStringLiteral("unavailable"));
    m_directory->attachUserList(&ZemvoUserList::instance());
}

void zemvoQuickMain::resetPeopleModels()
{
    m_directory->detachUserList();
    m_directoryIndex->clear();
}
