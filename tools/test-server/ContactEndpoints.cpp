// Endpoints of user profiles and of the contact backup. Profiles belong to
// the accounts the server knows (registered or in the accounts file, whose
// entries give "firstName", "lastName" and "isBot"); a picture is what its
// owner last uploaded. Profiles are
// answered as sealed BSON: "modified" (text), "first_name", "last_name",
// "is_bot" ("0"/"1") and "profile_image" (binary, only when there is one);
// an empty document when "ts" is the current modification time. Unknown
// users get the bare status 2.
//
// The contact backup is stored as the client sealed it (under a key of the
// account's devices the server never has): "/setContacts.php" takes the
// "blob" part when the sealed JSON names its SHA-256 ("hash", else the bare
// status 5) with its version ("ver") and answers "0"; "/getContacts.php"
// (the core library's "backup" text) answers the stored bytes, or "0" when
// there is none.
#include "ContactStore.h"
#include "TestServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>

#include <bson/bson.h>

#include <memory>

namespace {

constexpr int kUnknownUser = 2;

QByteArray profileDocument(const ContactStore::Profile &profile)
{
    bson_t document;
    bson_init(&document);
    const QByteArray modified = QByteArray::number(profile.modified);
    const QByteArray first = profile.firstName.toUtf8(), last = profile.lastName.toUtf8();
    bson_append_utf8(&document, "modified", -1, modified.constData(), -1);
    bson_append_utf8(&document, "first_name", -1, first.constData(), -1);
    bson_append_utf8(&document, "last_name", -1, last.constData(), -1);
    bson_append_utf8(&document, "is_bot", -1, profile.isBot ? "1" : "0", -1);
    if (!profile.image.isEmpty())
        bson_append_binary(&document, "profile_image", -1, BSON_SUBTYPE_BINARY,
                           reinterpret_cast<const uint8_t *>(profile.image.constData()), uint32_t(profile.image.size()));
    QByteArray bytes(reinterpret_cast<const char *>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

QByteArray emptyDocument()
{
    bson_t document;
    bson_init(&document);
    QByteArray bytes(reinterpret_cast<const char *>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

// The account's profile as the server first knows it: the names of the
// accounts file (which may also describe registered accounts), or none.
bool seedProfile(TestServer &server, const QString &serverIdHash, ContactStore::Profile *profile)
{
    if (const TestAccount *account = server.accounts().byServerIdHash(serverIdHash)) {
        profile->firstName = account->status.value("firstName").toString();
        profile->lastName = account->status.value("lastName").toString();
        profile->isBot = account->status.value("isBot").toBool();
        return true;
    }
    return server.registry().account(serverIdHash) != nullptr;
}

HttpResponse setProfile(TestServer &server, ContactStore &store, ApiCall &call)
{
    if (call.json.value("op").toString() != QLatin1String("setProfile"))
        return TestServer::bareStatus(-2);
    ContactStore::Profile *profile = store.profile(call.session->serverIdHash, [&](ContactStore::Profile *p) {
        return seedProfile(server, call.session->serverIdHash, p);
    });
    if (!profile)
        return server.sealedTextReply(call, QJsonObject{{"status", kUnknownUser}});
    const FormPart *blob = call.form.part("blob");
    const FormPart *reset = call.form.part("reset_image");
    if (call.json.value("reset").toBool()) {
        if (!reset || reset->body != "1" || (blob && !blob->body.isEmpty()))
            return server.sealedTextReply(call, QJsonObject{{"status", -2}});
        store.setImage(profile, QByteArray());
        return server.sealedTextReply(call, QJsonObject{{"status", 0}});
    }
    // The part must be the one the sealed text names, sealed to this
    // session, and a picture.
    const QByteArray digest = blob ? QCryptographicHash::hash(blob->body, QCryptographicHash::Sha256).toHex()
                                   : QByteArray();
    if (!blob || digest != call.json.value("blob").toString().toLatin1()
        || call.json.value("size").toInt() != blob->body.size())
        return server.sealedTextReply(call, QJsonObject{{"status", -2}});
    const QByteArray jpeg = server.sessions().openEnvelope(call.session, blob->body);
    if (!jpeg.startsWith("\xff\xd8\xff"))
        return server.sealedTextReply(call, QJsonObject{{"status", -2}});
    store.setImage(profile, jpeg);
    return server.sealedTextReply(call, QJsonObject{{"status", 0}});
}

HttpResponse getProfile(TestServer &server, ContactStore &store, ApiCall &call)
{
    const QString target = call.json.value("target_uname").toString();
    ContactStore::Profile *profile = target.isEmpty() ? nullptr : store.profile(target, [&](ContactStore::Profile *p) {
        return seedProfile(server, target, p);
    });
    if (!profile)
        return TestServer::bareStatus(kUnknownUser);
    if (call.json.contains("ts") && qint64(call.json.value("ts").toDouble()) == profile->modified)
        return server.sealedBytesReply(call, emptyDocument());
    return server.sealedBytesReply(call, profileDocument(*profile));
}

constexpr int kBadBackup = 5;

HttpResponse setContacts(ContactStore &store, ApiCall &call)
{
    const FormPart *blob = call.form.part("blob");
    if (!blob || blob->body.isEmpty())
        return TestServer::bareStatus(kBadBackup);
    const QByteArray digest = QCryptographicHash::hash(blob->body, QCryptographicHash::Sha256).toHex();
    if (digest != call.json.value("hash").toString().toLatin1() || !call.json.contains("ver"))
        return TestServer::bareStatus(kBadBackup);
    store.storeBackup(call.session->serverIdHash,
                      ContactStore::Backup{blob->body, qint64(call.json.value("ver").toDouble()),
                                           call.json.value("num").toInt()});
    return TestServer::bareStatus(0);
}

HttpResponse getContacts(ContactStore &store, ApiCall &call)
{
    if (call.json.value("op").toString() != QLatin1String("backup"))
        return TestServer::bareStatus(-2);
    const ContactStore::Backup *backup = store.backup(call.session->serverIdHash);
    return backup ? HttpResponse::bytes(backup->blob) : TestServer::bareStatus(0);
}

// Which known accounts the queried server ID hashes name, for one entry or
// a whole contact book; phone numbers name nobody here.
HttpResponse getXUsers(TestServer &server, ApiCall &call)
{
    const QString op = call.json.value("op").toString();
    if (op != QLatin1String("contactQuery") && op != QLatin1String("contactScan"))
        return TestServer::bareStatus(-2);
    QJsonArray users;
    int missing = 0;
    for (const QJsonValue &id : call.json.value("ids").toArray()) {
        const QString hash = id.toString();
        QString userId;
        if (const TestAccount *account = server.accounts().byServerIdHash(hash))
            userId = account->userId;
        else if (const TestRegistry::Account *account = server.registry().account(hash))
            userId = account->name;
        if (userId.isEmpty())
            ++missing;
        else
            users.append(QJsonObject{{"id", userId}});
    }
    missing += call.json.value("phones").toArray().size();
    return server.sealedTextReply(call, QJsonObject{{"status", 0}, {"tag", call.json.value("tag")},
                                                    {"users", users}, {"missing", missing}});
}

}

// {"user": server ID hash}: the stored contact backup, Base64; with "blob"
// (Base64) the stored bytes are replaced first.
HttpResponse contactBackupControl(ContactStore &store, const QByteArray &body)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QString user = request.value("user").toString();
    if (request.contains("blob")) {
        ContactStore::Backup replaced = store.backup(user) ? *store.backup(user) : ContactStore::Backup{};
        replaced.blob = QByteArray::fromBase64(request.value("blob").toString().toLatin1());
        store.storeBackup(user, replaced);
    }
    const ContactStore::Backup *backup = store.backup(user);
    QJsonObject answer{{"found", backup != nullptr}};
    if (backup) {
        answer.insert("blob", QString::fromLatin1(backup->blob.toBase64()));
        answer.insert("version", double(backup->version));
    }
    return HttpResponse::json(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void registerContactEndpoints(TestServer &server)
{
    auto store = std::make_shared<ContactStore>();
    server.addEndpoint("/setUserProfile.php", true, [&server, store](ApiCall &call) {
        return setProfile(server, *store, call);
    });
    server.addEndpoint("/getUserProfile.php", true, [&server, store](ApiCall &call) {
        return getProfile(server, *store, call);
    });
    server.addEndpoint("/setContacts.php", true, [store](ApiCall &call) { return setContacts(*store, call); });
    server.addEndpoint("/getContacts.php", true, [store](ApiCall &call) { return getContacts(*store, call); });
    server.addEndpoint("/getXUsers.php", true, [&server](ApiCall &call) { return getXUsers(server, call); });
    server.addControl("/_control/contactBackup",
                      [store](const QByteArray &body) { return contactBackupControl(*store, body); });
}
