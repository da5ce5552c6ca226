/*
 * Turns directory requests into sealed text and sealed replies into DirSearchEntry objects. Both
 * directions go through m_codec, so status() speaks of the last seal or open. Each parse first
 * drops the entries of the one before, then opens the body, checks the JSON's outer shape and
 * hands the matches one by one to addMatch.
 */
#include "ZemvoDirectoryQuery.h"

#include "DirSearchEntry.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ZemvoCore {

ZemvoDirectoryQuery::~ZemvoDirectoryQuery()
{
    reset();
}

void ZemvoDirectoryQuery::reset()
{
    for (DirSearchEntry *entry : qAsConst(m_entries))
        entry->deleteLater();
    // deleteLater leaves the pointers in the list, so it is cleared to keep a later reset from
    // touching deleted entries. Pointers taken from entries() must not be used past this point.
    m_entries.clear();
}

QString ZemvoDirectoryQuery::seal(const QByteArray &json)
{
    return m_codec.encryptServerSessionString(QString::fromUtf8(json));
}

// The term travels only inside the sealed text, never in the envelope.
QString ZemvoDirectoryQuery::searchRequestText(const QString &term)
{
    return seal(QJsonDocument(QJsonObject{{"term", term}}).toJson(QJsonDocument::Indented));
}

QString ZemvoDirectoryQuery::indexRequestText(int page, int pageSize)
{
    return seal(QJsonDocument(QJsonObject{{"page", page}, {"size", pageSize}}).toJson(QJsonDocument::Indented));
}

// Empty when the body is empty (status 2) or does not open (status 1).
QByteArray ZemvoDirectoryQuery::open(const QByteArray &body)
{
    reset();
    return m_codec.decryptServerSessionString(body).toUtf8();
}

bool ZemvoDirectoryQuery::parseSearchReply(const QByteArray &body)
{
    const QByteArray text = open(body);
    if (text.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isArray())
        return false;
    for (const QJsonValue &match : document.array())
        addMatch(match.toObject());
    return true;
}

bool ZemvoDirectoryQuery::parseIndexReply(const QByteArray &body)
{
    const QByteArray text = open(body);
    if (text.isEmpty())
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return false;
    // A reply with total_results 135 and 20 matches sets 135 here and appends 20 entries; a
    // missing matches key reads as an empty array and still returns true.
    totalResults = document.object().value("total_results").toInt(0);
    for (const QJsonValue &match : document.object().value("matches").toArray()) {
        addMatch(match.toObject());
        ++matchCount;
    }
    return true;
}

// An explicit in_network decides alone, even when false. Otherwise the account's own network id is
// looked for in networks: own id N7 with networks [N3, N7] gives true, and an empty own id gives
// false. Without either key the entry counts as outside.
void ZemvoDirectoryQuery::addMatch(const QJsonObject &match)
{
    bool inNetwork = false;
    if (match.contains("in_network")) {
        inNetwork = match.value("in_network").toBool();
    } else if (match.contains("networks")) {
        const QString own = ZemvoUserEnvironment::current().accountNetworkId();
        inNetwork = !own.isEmpty() && match.value("networks").toArray().contains(QJsonValue(own));
    }
    const QString uname = match.value("uname").toString();
    m_entries.append(new DirSearchEntry(DirSearchEntry::ServerDirectory, int(m_entries.size()),
                                        match.value("username").toString(), uname,
                                        match.value("full_name").toString(), inNetwork,
                                        match.value("is_bot").toBool(false),
                                        uname.isEmpty() ? nullptr : findUserWithServerIDHash(uname)));
}

} // namespace ZemvoCore
