#include "ZemvoMessageMetadata.h"

bool ZemvoMessageLink::operator==(const ZemvoMessageLink &o) const
{
    return url == o.url && description == o.description && pageTitle == o.pageTitle && siteName == o.siteName
           && imageUrl == o.imageUrl && faviconUrl == o.faviconUrl && imageBytes == o.imageBytes
           && faviconBytes == o.faviconBytes && firstSentBy == o.firstSentBy && firstSentAt == o.firstSentAt
           && pinnedBy == o.pinnedBy && pinnedAt == o.pinnedAt;
}

void ZemvoMessageMetadata::clear()
{
    mentionsMe = false;
    mentionsAll = false;
    replyToMessageId.clear();
    editMessageId.clear();
    isEdit = false;
    links.clear();
    buttons.clear();
    tableFirstColumnName.clear();
    tableSecondColumnName.clear();
    tableActionColumnName.clear();
    tableName.clear();
    tableItems.clear();
    textCuts.clear();
    linkImageGuid.clear();
    linkImageKey.clear();
    linkImageFileHash.clear();
    linkImageDomain.clear();
}

void ZemvoMessageMetadata::addMention(const ZemvoMention &mention)
{
    mentions.append(mention);
    if (mention.isMe)
        mentionsMe = true;
    if (mention.isAll)
        mentionsAll = true;
}

void ZemvoMessageMetadata::addButton(const QString &kind, const QString &text, const QString &value,
                                     qint32 locationType, bool preferred, const QString &dmMessage,
                                     const QString &messageToSend, const QString &idHash, const QString &userAlias)
{
    buttons.append({kind, text, value, locationType, preferred, dmMessage, messageToSend, idHash, userAlias});
}

void ZemvoMessageMetadata::addTableItem(const QString &firstValue, const QString &secondValue,
                                        const QString &response)
{
    tableItems.append({firstValue, secondValue, response});
}

void ZemvoMessageMetadata::setEditMessageId(const QString &id)
{
    editMessageId = id;
    isEdit = !id.isEmpty();
}

void ZemvoMessageMetadata::setLinks(const QList<ZemvoMessageLink> &newLinks)
{
    if (newLinks == links)
        return;
    links = newLinks;
}
