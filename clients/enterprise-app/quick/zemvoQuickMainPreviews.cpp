// Link previews: made for sent text messages with links, and the pictures
// of received ones fetched for the open conversation's message list.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "ConvoItem.h"
#include "LinkImageProviderStore.h"
#include "MessageModel.h"
#include "RichLinkHelper.h"
#include "ZemvoImageProvider.h"
#include "ZemvoOutbox.h"

// Every message list puts its pictures where QML reads them.
void zemvoQuickMain::createLinkImageStore()
{
    m_linkImages = std::make_unique<LinkImageProviderStore>(m_fileMessageImageServer);
    MessageModel::setDefaultLinkImageStore(m_linkImages.get());
}

// The open conversation's list asks for the pictures still on the object store.
void zemvoQuickMain::createLinkPreviews()
{
    m_richLinks = new RichLinkHelper(this);
    connect(m_convoActivator, &ConvoActivator::currentConvoChanged, this, [this] {
        ConvoItem *item = m_convoActivator->currentItem();
        MessageModel *model = item ? item->getMessageModel() : nullptr;
        if (!model)
            return;
        connect(model, &MessageModel::linkImagesWanted, m_richLinks, &RichLinkHelper::downloadLinkImages,
                Qt::UniqueConnection);
    });
}

// A sent text whose links were kept for previews (the network allows them
// and the user has them on) gets them now.
void zemvoQuickMain::makeLinkPreviews(ZemvoCore::ZemvoOutbox *outbox)
{
    if (!m_richLinks || !outbox || outbox->type != 1000 || outbox->msgID.isEmpty()
        || outbox->metadata.links.isEmpty())
        return;
    QStringList urls;
    for (const ZemvoMessageLink &link : outbox->metadata.links)
        urls << link.url;
    m_richLinks->msgEntered(outbox->vGroupID, outbox->msgID, urls);
}
