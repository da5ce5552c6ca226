// Verification videos.
//
// "/getVerificationData.php" (the core library's "verificationData" text,
// naming the "user" whose video is asked for) answers that user's video as
// it was uploaded, sealed under the user's verification data key (which
// the server never has), or the bare status 16 when there is none.
//
// The tests put a video in place with "/_control/verificationData"
// {"user": server ID hash, "key": Base64 of the user's data key, "data":
// Base64 of the video}: the server seals it as that user's client would
// before its upload. {"user", "blob"} stores a blob as given.
#include "CFValues.h"
#include "TestServer.h"

#include <zemvocore/ZemvoServerRole.h>

#include <QJsonDocument>

#include <memory>

namespace {

constexpr int kNoData = 16;
constexpr int kBadRequest = 5;

QByteArray sealFor(const QByteArray &key, const QByteArray &video)
{
    CFDataRef k = toData(key), v = toData(video);
    QByteArray sealed = takeData(zemvoServerSealVerificationData(k, v));
    for (CFDataRef d : {k, v}) {
        if (d)
            CFRelease(d);
    }
    return sealed;
}

} // namespace

void registerVerificationEndpoints(TestServer &server)
{
    auto videos = std::make_shared<QMap<QString, QByteArray>>(); // server ID hash -> sealed video
    server.addEndpoint("/getVerificationData.php", true, [videos](ApiCall &call) {
        const QString user = call.json.value("user").toString();
        const auto found = videos->constFind(user);
        return found == videos->constEnd() ? TestServer::bareStatus(kNoData) : HttpResponse::bytes(*found);
    });
    server.addControl("/_control/verificationData", [videos](const QByteArray &body) {
        const QJsonObject command = QJsonDocument::fromJson(body).object();
        const QString user = command.value("user").toString();
        QByteArray blob = QByteArray::fromBase64(command.value("blob").toString().toLatin1());
        if (command.contains("key"))
            blob = sealFor(QByteArray::fromBase64(command.value("key").toString().toLatin1()),
                           QByteArray::fromBase64(command.value("data").toString().toLatin1()));
        if (user.isEmpty() || blob.isEmpty())
            return TestServer::bareStatus(kBadRequest);
        videos->insert(user, blob);
        return HttpResponse::json(QJsonDocument(QJsonObject{{"stored", blob.size()}}).toJson(QJsonDocument::Compact));
    });
}
