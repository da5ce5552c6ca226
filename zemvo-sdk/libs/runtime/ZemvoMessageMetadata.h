#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZemvoCore {
class ZemvoUser;
}

struct ZemvoMention {
    ZemvoCore::ZemvoUser *user = nullptr; // not owned; none when unresolved
    qint32 startIndex = 0;                // UTF-16 positions in the text
    qint32 endIndex = 0;
    bool isMe = false;
    bool isAll = false;
};

// One link of a text with its preview data.
struct ZemvoMessageLink {
    QString url, description, pageTitle, siteName, imageUrl, faviconUrl;
    QByteArray imageBytes, faviconBytes;
    QString firstSentBy;
    qint64 firstSentAt = 0;
    QString pinnedBy;
    qint64 pinnedAt = 0;

    bool operator==(const ZemvoMessageLink &o) const;
    bool operator!=(const ZemvoMessageLink &o) const { return !(*this == o); }
};

struct ZemvoMessageButton {
    QString kind; // "message", "location" or "dm"
    QString text;
    QString value; // the message a "message" button sends
    qint32 locationType = 0;
    bool preferred = false;
    QString dmMessage, messageToSend, idHash, userAlias; // "dm" buttons only
};

struct ZemvoTableItem {
    QString firstValue, secondValue, response;
};

struct ZemvoTextCut {
    qint32 startIndex = 0;
    qint32 endIndex = 0;
};

// The decoded text body of a message, or the content of one being composed.
class ZemvoMessageMetadata
{
public:
    // Resets everything but the mention list (its caller saves right after).
    void clear();
    void addMention(const ZemvoMention &mention);
    void addButton(const QString &kind, const QString &text, const QString &value, qint32 locationType,
                   bool preferred, const QString &dmMessage, const QString &messageToSend, const QString &idHash,
                   const QString &userAlias);
    void addTableItem(const QString &firstValue, const QString &secondValue, const QString &response);
    void setEditMessageId(const QString &id);
    void setLinkImageGuid(const QString &guid) { linkImageGuid = guid; }
    void setLinks(const QList<ZemvoMessageLink> &newLinks);

    QList<ZemvoMention> mentions;
    bool mentionsMe = false;
    bool mentionsAll = false;
    QString replyToMessageId;
    QString editMessageId;
    bool isEdit = false;
    QList<ZemvoMessageLink> links;
    QList<ZemvoMessageButton> buttons;
    QString tableFirstColumnName, tableSecondColumnName, tableActionColumnName, tableName;
    QList<ZemvoTableItem> tableItems;
    QList<ZemvoTextCut> textCuts;
    QString linkImageGuid;
    QByteArray linkImageKey;
    QString linkImageFileHash;
    QString linkImageDomain;
};
