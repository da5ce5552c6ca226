// Bot buttons, bot tables and link previews carried in a text body.
#include "MessageItem.h"

#include "BotListModel.h"
#include "LinkImageStore.h"
#include "MessageModel.h"
#include "MessageUrls.h"
#include "TableWidgetModel.h"

#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

using ZemvoCore::ZemvoUser;

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

QString imageReference(const QString &msgId, const char *kind, int index, int counter)
{
    return msgId + QLatin1String(kind) + QString::number(index) + QString::number(counter);
}

QImage decodeImage(const QByteArray &bytes, const char *format)
{
    QImage image;
    image.loadFromData(bytes, format);
    return image;
}

} // namespace

// ---- buttons ----

QVariantMap MessageItem::dmButtonMap(const ZemvoMessageButton &button) const
{
    QVariantMap map;
    map.insert(QStringLiteral("btype"), QStringLiteral("dm"));
    map.insert(QStringLiteral("btext"), button.text.isEmpty() ? QStringLiteral("Reply") : button.text);
    map.insert(QStringLiteral("messageToSend"),
               button.messageToSend.isEmpty() ? QStringLiteral("/ack") : button.messageToSend);
    map.insert(QStringLiteral("messageToDM"), button.dmMessage);
    map.insert(QStringLiteral("userAlias"), button.userAlias);
    map.insert(QStringLiteral("userHash"), button.idHash);
    return map;
}

void MessageItem::populateBotButtons()
{
    const QList<ZemvoMessageButton> &buttons = m_message->metadata.buttons;
    if (buttons.isEmpty()) {
        if (m_hasBotButtons) {
            m_hasBotButtons = false;
            m_botButtons.clear();
        }
        return;
    }
    if (m_botButtons.size() == buttons.size())
        return;
    ZemvoUser *self = ZemvoCore::getSelfUser();
    // Buttons answer on the user's behalf: only a sender the directory marks
    // as a bot may offer them.
    if (!self || !senderMarkedBot())
        return;
    const QString selfId = self->getUserID();
    QVariantList preferred, plain;
    for (const ZemvoMessageButton &button : buttons) {
        if (button.userAlias == selfId)
            continue;
        if (button.kind == QLatin1String("dm")) {
            if (button.userAlias.isEmpty() || button.idHash.isEmpty())
                continue;
            plain.append(dmButtonMap(button));
            // The texts are what the bot asks the user to send: never logged.
            qDebug().noquote() << "populateBotButtons() btype=" + button.kind + ", btext=" + kRedacted +
                                      ", messageToSend=" + kRedacted + ", messageToDM=" + kRedacted +
                                      ", userAlias=" + kRedacted + ", userHash=" + kRedacted;
            continue;
        }
        if (button.kind != QLatin1String("message") && button.kind != QLatin1String("location"))
            continue;
        QVariantMap map;
        map.insert(QStringLiteral("btype"), button.kind);
        map.insert(QStringLiteral("btext"), button.text);
        map.insert(QStringLiteral("bcommand"), button.value);
        map.insert(QStringLiteral("blocation"), button.locationType);
        map.insert(QStringLiteral("preferred"), button.preferred);
        (button.preferred ? preferred : plain).append(map);
    }
    m_botButtons = preferred + plain;
    m_hasBotButtons = !m_botButtons.isEmpty();
}

bool MessageItem::senderMarkedBot() const
{
    ZemvoUser *sender = m_message ? m_message->getSenderUser() : nullptr;
    return sender && sender->isBot;
}

// ---- table ----

void MessageItem::populateBotTable()
{
    m_hasBotTable = false;
    const ZemvoMessageMetadata &meta = m_message->metadata;
    if (meta.tableItems.isEmpty() || !senderMarkedBot())
        return;
    if (m_botTableItems == meta.tableItems.size())
        qDebug() << "populateBotTable(): new and previous table data has the same size";
    m_botTableItems = meta.tableItems.size();
    auto *list = new BotListModel(this);
    list->setHeader(meta.tableFirstColumnName, meta.tableSecondColumnName, meta.tableActionColumnName, QString());
    for (const ZemvoTableItem &item : meta.tableItems)
        list->addRow(item.firstValue, item.secondValue, QStringLiteral("Select"), item.response);
    auto *table = new TableWidgetModel(list, this);
    table->setTableName(meta.tableName);
    m_botList = list;
    m_botTable = table;
    m_hasBotTable = true;
}

QVariant MessageItem::botTableModel() const
{
    return QVariant::fromValue(m_botTable.data());
}

// ---- link previews ----

void MessageItem::clearLinkPreviews()
{
    m_linkPreview.clear();
    m_hasLinkPreviews = false;
    m_linkPreviewsBuilt = false;
    m_linkHasSiteName = false;
    m_linkImagesReferenced = false;
}

QVariantMap MessageItem::linkPreviewMap(const ZemvoMessageLink &link, qint64 now, int &imageIndex, int &faviconIndex)
{
    QVariantMap map;
    map.insert(QStringLiteral("url"), link.url);
    map.insert(QStringLiteral("hasUrl"), !link.url.isEmpty());
    map.insert(QStringLiteral("siteName"), link.siteName);
    map.insert(QStringLiteral("hasSiteName"), !link.siteName.isEmpty());
    map.insert(QStringLiteral("pageTitle"), link.pageTitle);
    map.insert(QStringLiteral("hasPageTitle"), !link.pageTitle.isEmpty());
    map.insert(QStringLiteral("description"), link.description);
    map.insert(QStringLiteral("hasDescription"), !link.description.isEmpty());
    map.insert(QStringLiteral("changeFlag"), QString::number(now));
    map.insert(QStringLiteral("hasImage"), false);
    map.insert(QStringLiteral("imgReference"), QString());
    map.insert(QStringLiteral("hasFavIcon"), false);
    map.insert(QStringLiteral("faviconReference"), QString());
    if (m_linkImageGuid.isEmpty() || (link.imageBytes.isEmpty() && link.faviconBytes.isEmpty()))
        return map;
    if (!link.imageBytes.isEmpty()) {
        map.insert(QStringLiteral("hasImage"), true);
        map.insert(QStringLiteral("imgReference"), imageReference(m_msgId, "_image_", imageIndex++, m_linkBuildCounter));
    }
    if (!link.faviconBytes.isEmpty()) {
        map.insert(QStringLiteral("hasFavIcon"), true);
        map.insert(QStringLiteral("faviconReference"),
                   imageReference(m_msgId, "_favicon_", faviconIndex++, m_linkBuildCounter));
    }
    m_linkImagesReferenced = true;
    return map;
}

void MessageItem::populateLinkPreviews()
{
    const ZemvoMessageMetadata &meta = m_message->metadata;
    if (meta.linkImageGuid != m_linkImageGuid) {
        m_linkImageGuid = meta.linkImageGuid;
        if (!m_linkImageGuid.isEmpty())
            clearLinkPreviews();
    }
    const bool wanted = !m_linkHasSiteName || (!m_linkImageGuid.isEmpty() && !m_linkImagesReferenced);
    if (!wanted)
        return;
    QVariantList built;
    if (!meta.links.isEmpty()) {
        const QStringList found = extractMessageUrls(m_plainMessageText);
        const QSet<QString> urls(found.cbegin(), found.cend());
        ++m_linkBuildCounter;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        int imageIndex = 0, faviconIndex = 0;
        for (const ZemvoMessageLink &link : meta.links) {
            if (!urls.contains(link.url)) {
                qInfo().noquote() << "Message doesn't contain link preview URL" << ZemvoLogger::redacted(link.url);
                continue;
            }
            const QVariantMap map = linkPreviewMap(link, now, imageIndex, faviconIndex);
            const bool described = !link.pageTitle.isEmpty() || !link.description.isEmpty() || !link.siteName.isEmpty();
            if (!link.url.isEmpty() && described)
                built.append(map);
            m_linkHasSiteName = !link.siteName.isEmpty();
        }
    }
    if (built != m_linkPreview)
        m_linkPreview = built;
    m_hasLinkPreviews = !m_linkPreview.isEmpty();
    m_linkPreviewsBuilt = true;
}

bool MessageItem::loadLinkPreviewImages()
{
    if (!m_message || m_message->metadata.links.isEmpty())
        return false;
    MessageModel *model = listModel();
    LinkImageStore *store = model ? model->linkImageStore() : nullptr;
    bool carried = false;
    int imageIndex = 0, faviconIndex = 0;
    const auto keep = [store](const QString &id, const QImage &image) {
        if (store && !image.isNull() && image.width() > 0 && image.height() > 0)
            store->addImage(id, image);
    };
    // The references count only the links still in the text, as
    // populateLinkPreviews numbered them.
    const QStringList found = extractMessageUrls(m_plainMessageText);
    for (const ZemvoMessageLink &link : m_message->metadata.links) {
        if (!found.contains(link.url))
            continue;
        if (!link.imageBytes.isEmpty()) {
            carried = true;
            const QString id = imageReference(m_msgId, "_image_", imageIndex++, m_linkBuildCounter);
            if (store && !store->hasImage(id))
                keep(id, decodeImage(link.imageBytes, nullptr));
        }
        if (!link.faviconBytes.isEmpty()) {
            carried = true;
            const QString id = imageReference(m_msgId, "_favicon_", faviconIndex++, m_linkBuildCounter);
            if (store && !store->hasImage(id))
                keep(id, decodeImage(link.faviconBytes, "PNG"));
        }
    }
    return carried;
}
