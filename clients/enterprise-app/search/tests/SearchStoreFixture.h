#pragma once

// A signed-in SQLCipher store filled with 10,000 messages across 50
// conversations for the search tests and the search benchmark: text
// messages made of common words, file messages (documents, images, voice
// memos) with their stored bodies, starred and unread ones, some sent by
// the signed-in user, and a few texts with LIKE wildcards and quotes
// beside look-alikes that an unescaped pattern would also match. Every
// message has its own second, so "newest first" is one order.

#include "ConvoTestSupport.h"

#include "MessageBody.pb.h"
#include "ZemvoConvo.h"
#include "ZemvoFileMetadata.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

namespace SearchFixture {

constexpr int messageCount = 10000;
constexpr int convoCount = 50;
constexpr qint64 firstSecond = 1700000000;

inline const QStringList &words()
{
    static const QStringList list = {
        QStringLiteral("budget"),  QStringLiteral("meeting"), QStringLiteral("Report"),  QStringLiteral("lunch"),
        QStringLiteral("deploy"),  QStringLiteral("review"),  QStringLiteral("invoice"), QStringLiteral("Friday"),
        QStringLiteral("design"),  QStringLiteral("coffee"),  QStringLiteral("server"),  QStringLiteral("release"),
        QStringLiteral("draft"),   QStringLiteral("QUARTER"), QStringLiteral("travel"),  QStringLiteral("printer"),
        QStringLiteral("contract"), QStringLiteral("holiday"), QStringLiteral("ticket"), QStringLiteral("backup"),
        QStringLiteral("the"),     QStringLiteral("and"),     QStringLiteral("with"),    QStringLiteral("for"),
    };
    return list;
}

// The odd texts: each pair holds one text with a wildcard or a quote and a
// look-alike that the unescaped pattern would also find.
inline const QStringList &oddTexts()
{
    static const QStringList list = {
        QStringLiteral("prices 100% lower"), QStringLiteral("prices 1000 lower"),
        QStringLiteral("call snake_case now"), QStringLiteral("call snakeXcase now"),
        QStringLiteral("it's O'Brien's turn"), QStringLiteral("its OBriens turn"),
        QStringLiteral("50%_off' deal"),      QStringLiteral("50xyoff' deal"),
    };
    return list;
}

struct Generator
{
    quint32 state = 12345;
    quint32 next()
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffffff;
    }
};

inline QByteArray fileBody(const QString &name, const QString &mime, int kind, quint32 n)
{
    ZemvoCore::FileInfo entry;
    entry.name = name;
    entry.metadata.mimeType = mime;
    entry.metadata.size = 1000 + n % 50000;
    ZemvoCloudLocation where;
    where.guid = QStringLiteral("guid%1").arg(n);
    where.domain = QStringLiteral("bucket");
    where.key = QByteArray(32, char(n & 0x7f));
    entry.metadata.cloudLocations << where;
    MessageBody body;
    MessageBody_File *file = body.mutable_file();
    writeFileMessageMetadata(entry, file);
    if (kind == 1) {
        file->mutable_imagemetadata()->set_width(640);
        file->mutable_imagemetadata()->set_height(480);
    } else if (kind == 2) {
        file->mutable_audiometadata()->set_duration(65000 + n % 600000);
    }
    std::string bytes;
    body.SerializeToString(&bytes);
    return QByteArray(bytes.data(), int(bytes.size()));
}

// Stores the messages (the conversations must exist); false on a failed write.
inline bool storeMessages(const QList<ZemvoCore::ZemvoConvo *> &convos, const QString &selfHash,
                          const QString &otherHash)
{
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    if (!db.transaction())
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO Zemvo_Message (msgID, vGroupID, class, timestamp, usec, type, convo, destructTime, ttl, isRead, "
        "state, bodyText, bodyData, senderUserID, isMsgStarred, msgFileName, isHidden, bor) "
        "VALUES (?, ?, 1, ?, 0, ?, ?, 0, 0, ?, 1, ?, ?, ?, ?, ?, 0, 0)"));
    Generator g;
    const QStringList &vocabulary = words();
    for (int i = 0; i < messageCount; ++i) {
        ZemvoCore::ZemvoConvo *convo = convos.at(i % convos.size());
        const quint32 n = g.next();
        const bool isFile = i % 9 == 4;
        QString text, fileName;
        QByteArray body;
        if (isFile) {
            const int kind = int(n % 3);
            const QString stem = vocabulary.at(int(n / 3 % quint32(vocabulary.size()))).toLower();
            static const char *const suffix[] = {".pdf", ".png", ".wav"};
            static const char *const mime[] = {"application/pdf", "image/png", "audio/wav"};
            fileName = stem + QStringLiteral("_%1").arg(i) + QLatin1String(suffix[kind]);
            body = fileBody(fileName, QLatin1String(mime[kind]), kind, n);
        } else if (i % 250 >= 100 && i % 250 < 100 + 2 * oddTexts().size() && i % 2 == 0) {
            // read ones (never i % 10 == 3)
            text = oddTexts().at((i % 250 - 100) / 2);
        } else {
            const int length = 3 + int(n % 10);
            QStringList parts;
            quint32 w = n;
            for (int k = 0; k < length; ++k) {
                w = w * 2654435761u + 97u;
                parts << vocabulary.at(int((w >> 7) % quint32(vocabulary.size())));
            }
            if (i % 500 == 11) { // a long one, cut to an excerpt around its match
                for (int k = 0; k < 40; ++k)
                    parts << QStringLiteral("filler");
                parts << QStringLiteral("needle");
                for (int k = 0; k < 40; ++k)
                    parts << QStringLiteral("padding");
            }
            text = parts.join(QLatin1Char(' '));
        }
        const QVariantList values = {
            QStringLiteral("msg%1").arg(i, 5, 10, QLatin1Char('0')),
            convo->vGroupID,
            firstSecond + i,
            isFile ? QStringLiteral("6000") : QStringLiteral("1000"),
            convo->id(),
            i % 10 == 3 ? 0 : 1,
            isFile ? QVariant(QVariant::String) : QVariant(text),
            body,
            i % 3 == 0 || (isFile && i % 2 == 0) ? selfHash : otherHash,
            i % 17 == 0 ? 1 : 0,
            isFile ? QVariant(fileName) : QVariant(QVariant::String),
        };
        for (const QVariant &v : values)
            query.addBindValue(v);
        if (!query.exec()) {
            qWarning() << "search fixture row not stored:" << query.lastError().text();
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

// The signed-in store with its conversations and messages.
class Store
{
public:
    bool open(const QString &dataDirectory, EnvironmentMgr *environment)
    {
        StoreTest::useDataDirectory(dataDirectory);
        ConvoTest::installHooks(environment);
        if (!RowTest::createStore(RowTest::generateAccount(QStringLiteral("ann"))) || !RowTest::signIn())
            return false;
        ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
        other = ConvoTest::user(QStringLiteral("bob"));
        if (!self || !other)
            return false;
        selfHash = self->userIDHash;
        for (int c = 0; c < convoCount; ++c) {
            const bool room = c % 2 == 0;
            convos << new ZemvoCore::ZemvoConvo((room ? QStringLiteral("S-room-%1") : QStringLiteral("D-dm-%1")).arg(c),
                                                QString(), {other}, 3600,
                                                room ? ZemvoCore::ZemvoConvo::Room : ZemvoCore::ZemvoConvo::OneToOne,
                                                true, 0, false);
        }
        return storeMessages(convos, selfHash, other->userIDHash);
    }
    void close()
    {
        // The conversations are listed in the directory, which releases them at sign-out.
        convos.clear();
        RowTest::signOut();
        ConvoTest::removeHooks();
    }

    QList<ZemvoCore::ZemvoConvo *> convos;
    ZemvoCore::ZemvoUser *other = nullptr;
    QString selfHash;
};

} // namespace SearchFixture
