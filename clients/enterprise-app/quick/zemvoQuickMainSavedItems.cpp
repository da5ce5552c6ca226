// The saved items of the open room: the drawer's model and its sorted view,
// their picture provider, and what drives them (the open conversation, the
// conversation list while signed in); and a message's delivery errors.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "MessageInfoUsersModel.h"
#include "PinnedFileHelper.h"
#include "SortedFilteredPinnedFileModel.h"
#include "ZemvoImageProvider.h"

#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoConvoList.h"

#include <QQmlContext>
#include <QQmlApplicationEngine>

void zemvoQuickMain::createSavedItems()
{
    m_pinnedFiles = new PinnedFileHelper(m_coachMarks, this);
    auto *sorted = new SortedFilteredPinnedFileModel(this);
    sorted->setSourceModel(m_pinnedFiles);
    m_engine->addImageProvider(PinnedFileHelper::kImageProviderName, m_pinnedFiles->takeImageProvider());
    m_rootContext->setContextProperty(QStringLiteral("pinnedFileModel"), m_pinnedFiles);
    m_rootContext->setContextProperty(QStringLiteral("sortedPinnedFileModel"), sorted);
    connect(m_pinnedFiles, &PinnedFileHelper::errorRaised, this,
            [this](const QString &title) { showMessageBox(QString(), title); });
    connect(m_convoActivator, &ConvoActivator::currentConvoChanged, this, [this] {
        m_pinnedFiles->setActiveConvo(ZemvoCore::getConvoWithVGroupID(m_convoActivator->vgroupID()));
    });
    // A message's information lists the recipients it failed to reach.
    m_rootContext->setContextProperty(QStringLiteral("msgInfoUsersModel"), new MessageInfoUsersModel(this));
}

// Signed in, the list's changes refresh the open drawer; signed out, none.
void zemvoQuickMain::followSavedItems(bool signedIn)
{
    if (!m_pinnedFiles)
        return;
    if (signedIn)
        m_pinnedFiles->setConvoList(ZemvoCore::getConvoList());
    else
        m_pinnedFiles->clearConvoList();
}
