// Endpoints of the network membership requests. The network information is
// the accounts file's "network" object ("name", "version", "image",
// "admins"); the invitations are its "invites" list, answered as a sealed
// BSON document keyed "0", "1", …; joining, refusing and inviting answer
// plain {"status":n}.
#include "TestServer.h"

#include <QJsonDocument>

#include <bson/bson.h>

#include <memory>

namespace {

// Nests three levels: the document, one entry per invitation, and that entry's array of admins.
// libbson lets a child write into its parent's buffer, so each begin needs its matching end,
// innermost first, before the parent is appended to again. An empty list gives a valid empty
// document.
QByteArray invitesDocument(const QJsonArray &invites)
{
    bson_t document;
    bson_init(&document);
    for (int i = 0; i < invites.size(); ++i) {
        const QJsonObject invite = invites.at(i).toObject();
        const QByteArray key = QByteArray::number(i);
        const QByteArray network = invite.value("network").toString().toUtf8();
        const QByteArray name = invite.value("name").toString().toUtf8();
        bson_t entry, admins;
        bson_append_document_begin(&document, key.constData(), -1, &entry);
        // The length -1 makes libbson measure the text up to its terminating zero byte.
        bson_append_utf8(&entry, "network", -1, network.constData(), -1);
        bson_append_utf8(&entry, "name", -1, name.constData(), -1);
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53; a missing
        // value becomes 0.
        bson_append_int64(&entry, "modified", -1, qint64(invite.value("modified").toDouble()));
        bson_append_array_begin(&entry, "admins", -1, &admins);
        const QJsonArray list = invite.value("admins").toArray();
        for (int k = 0; k < list.size(); ++k) {
            // BSON arrays are documents whose keys are "0", "1" and so on, so the index is written
            // as text.
            const QByteArray index = QByteArray::number(k);
            const QByteArray admin = list.at(k).toString().toUtf8();
            bson_append_utf8(&admins, index.constData(), -1, admin.constData(), -1);
        }
        bson_append_array_end(&entry, &admins);
        bson_append_document_end(&document, &entry);
    }
    // The bytes are copied out before bson_destroy() frees the buffer they lie in.
    QByteArray bytes(reinterpret_cast<const char *>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

// {"0": {"uname", "userId", "displayName", "directory"}, "1": …}
QByteArray botDirectoryDocument(const QJsonArray &bots)
{
    bson_t document;
    bson_init(&document);
    for (int i = 0; i < bots.size(); ++i) {
        const QJsonObject bot = bots.at(i).toObject();
        const QByteArray key = QByteArray::number(i);
        bson_t entry;
        bson_append_document_begin(&document, key.constData(), -1, &entry);
        // A field the bot lacks is written as an empty string, so every entry carries all three.
        for (const char *field : {"uname", "userId", "displayName"}) {
            const QByteArray text = bot.value(QLatin1String(field)).toString().toUtf8();
            bson_append_utf8(&entry, field, -1, text.constData(), -1);
        }
        bson_append_bool(&entry, "directory", -1, bot.value("directory").toBool());
        bson_append_document_end(&document, &entry);
    }
    QByteArray bytes(reinterpret_cast<const char *>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

// The status travels in the body while the HTTP status stays 200, so a refusal with 16 is still an
// ordinary HTTP answer.
HttpResponse plainStatus(int status)
{
    return HttpResponse::json(QJsonDocument(QJsonObject{{"status", status}}).toJson(QJsonDocument::Compact));
}

// True when at least one item is a non-empty string: ["", "x"] passes, while [""], an empty list
// and a value that is not an array do not.
bool hasEntries(const QJsonValue &list)
{
    for (const QJsonValue &v : list.toArray()) {
        if (!v.toString().isEmpty())
            return true;
    }
    return false;
}

}

// The handlers that use `server` keep a reference to it, so it must outlive them.
void registerMembershipEndpoints(TestServer &server)
{
    server.addEndpoint("/getNetworkInfo.php", true, [&server](ApiCall &call) {
        const QJsonObject &network = server.accounts().network();
        QJsonObject answer{{"status", 0}};
        // Only keys present in the accounts file are copied; an absent one is left out of the
        // answer rather than sent as null.
        for (const char *key : {"name", "version", "image", "admins"}) {
            if (network.contains(QLatin1String(key)))
                answer.insert(QLatin1String(key), network.value(QLatin1String(key)));
        }
        return server.sealedTextReply(call, answer);
    });

    server.addEndpoint("/getNetworkInvites.php", true, [&server](ApiCall &call) {
        if (call.json.value("op").toString() != QLatin1String("networkInvites"))
            return TestServer::bareStatus(16);
        return server.sealedBytesReply(call, invitesDocument(server.accounts().network().value("invites").toArray()));
    });

    // "/_control/botDirectory" {"bots": [{"uname", "userId", "displayName",
    // "directory"}, …]} sets what the directory answers from then on.
    auto bots = std::make_shared<QJsonArray>();
    // This handler and the control below share ownership of the list, which keeps it alive after
    // registration returns. Until the control is called the list is empty and the answer is an
    // empty document.
    server.addEndpoint("/getBotDirectory.php", true, [&server, bots](ApiCall &call) {
        if (call.json.value("op").toString() != QLatin1String("botDirectory"))
            return TestServer::bareStatus(16);
        return server.sealedBytesReply(call, botDirectoryDocument(*bots));
    });
    // Each call replaces the whole list, so a body without a "bots" array empties it.
    server.addControl("/_control/botDirectory", [bots](const QByteArray &body) {
        *bots = QJsonDocument::fromJson(body).object().value("bots").toArray();
        return HttpResponse::text("ok");
    });

    // Joining only checks the request and records nothing, so the invitations answered above stay
    // as they were.
    server.addEndpoint("/joinNetwork.php", true, [](ApiCall &call) {
        const bool ok = call.json.value("op").toString() == QLatin1String("joinNetwork")
            && !call.json.value("network").toString().isEmpty();
        return plainStatus(ok ? 0 : 16);
    });

    server.addEndpoint("/refuseNetwork.php", true, [](ApiCall &call) {
        return plainStatus(call.json.value("op").toString() == QLatin1String("refuseNetwork") ? 0 : 16);
    });

    server.addEndpoint("/inviteUsers.php", true, [](ApiCall &call) {
        // One list with a non-empty entry is enough: "a" as [""] with "b" as ["x"] answers 0,
        // while both empty answers 16.
        const bool ok = call.json.value("op").toString() == QLatin1String("inviteUsers")
            && (hasEntries(call.json.value("a")) || hasEntries(call.json.value("b")));
        return plainStatus(ok ? 0 : 16);
    });
}
