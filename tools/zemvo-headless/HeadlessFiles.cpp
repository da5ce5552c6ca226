/*
 * Uploads a file and sends it as a message, or fetches the file of a stored message and reports
 * its hash. Each command is a chain of callbacks: the handler connects to the transfer service,
 * starts the timer and schedules the transfer, and the service's signals lead on to finish. For a
 * send, the completed upload first starts the message, whose own callback then finishes the
 * command. The timer and connections belong to one command at a time. configure stands apart,
 * passing the sign-in's storage settings to the runtime without touching this state.
 */
#include "HeadlessFiles.h"

#include "ZemvoBodyContent.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoDirectory.h"
#include "ZemvoFileCrypto.h"
#include "ZemvoMessageBodies.h"
#include "ZemvoFileTransferService.h"
#include "ZemvoLoginContext.h"
#include "ZemvoMessage.h"
#include "ZemvoOutbox.h"
#include "ZemvoRuntime.h"
#include "ZemvoSendContext.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtEndian>

using ZemvoCore::ZemvoRuntime;

namespace {
// Ten minutes, 600000 ms. For send-file this spans the upload and the message after it, as the
// timer is not restarted between them.
constexpr int kTransferTimeoutMs = 10 * 60 * 1000;
}

HeadlessFiles::HeadlessFiles(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish({{"ok", false}, {"error", QStringLiteral("the transfer did not end in time")}}); });
}

// execute treats every name but "send-file" as a download, so a name added here needs its own
// branch there.
bool HeadlessFiles::handles(const QString &name)
{
    return name == QLatin1String("send-file") || name == QLatin1String("download-file");
}

void HeadlessFiles::configure(const ZemvoLoginContext *login)
{
    // Version 1 uses the object store directly; any other value goes through the server's proxy,
    // which needs only the locale.
    if (login->fileApiVersion != 1) {
        ZemvoRuntime::configureProxyFileTransfer(login->s3Locale);
        return;
    }
    // If one of the four values is missing, nothing is configured and the earlier setting stays.
    // The region and locale may be empty and are passed on as they are.
    if (login->s3ValueA.isEmpty() || login->s3ValueB.isEmpty() || login->s3ValueC.isEmpty()
        || login->s3ValueD.isEmpty())
        return;
    ZemvoRuntime::configureS3FileTransfer(login->s3ValueA, login->s3ValueB, login->s3ValueC, login->s3ValueD,
                                          login->s3Region, login->s3Locale);
}

void HeadlessFiles::execute(const HeadlessCommand &command)
{
    if (ZemvoRuntime::signedInUserName().isEmpty()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("not signed in")}});
        return;
    }
    // at() requires the index to exist, so a command must arrive with at least two arguments; only
    // the mime type is optional.
    const QStringList &a = command.arguments;
    if (command.name == QLatin1String("send-file"))
        sendFile(a.at(0), a.at(1), a.size() > 2 ? a.at(2) : QString());
    else
        downloadFile(a.at(0), a.at(1));
}

// Emits last, so that a command started from a slot on signalAnswer finds the timer and the
// connection list free.
void HeadlessFiles::finish(QJsonObject answer)
{
    m_timeout.stop();
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
    emit signalAnswer(answer);
}

// The length from the header's byte rate (at byte 28) and the file's size;
// a file too short for a header counts as an empty memo.
void HeadlessFiles::describeVoiceMemo(const QString &path, ZemvoFileMetadata &metadata)
{
    QFile file(path);
    // Set before the file is opened, so an unreadable or short file still counts as a voice memo,
    // with its duration left untouched.
    metadata.hasAudioData = true;
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = file.read(44);
    if (header.size() < 44)
        return;
    // WAV stores its numbers little-endian; the conversion gives the right value on any host and
    // from any alignment.
    const quint32 byteRate = qFromLittleEndian<quint32>(header.constData() + 28);
    // The result is in milliseconds, rounded down: 80044 bytes at 16000 bytes a second give 80000
    // * 1000 / 16000 = 5000. A rate of zero is skipped, as it would divide by zero.
    if (byteRate > 0)
        metadata.audioDuration = (file.size() - 44) * 1000 / byteRate;
}

// A room or group takes the file message as its members' clients send it.
bool HeadlessFiles::sendToRoom(const QString &vGroupID, const ZemvoCore::FileInfo &stored,
                               const std::function<void(ZemvoSendContext *)> &done)
{
    ZemvoCore::ZemvoConvo *convo = ZemvoCore::getConvoWithVGroupID(vGroupID);
    // False means that no message went out this way, and makes sendFile fall back to the runtime's
    // own file send. Unknown and one-to-one conversations take that path.
    if (!convo || convo->convoType == ZemvoCore::ZemvoConvo::OneToOne)
        return false;
    auto *context = new ZemvoSendContext(ZemvoBodyContent::MsgType_FileShare, convo,
                                         ZemvoCore::buildFileMessageBody(stored, convo), QString(), nullptr, {}, false);
    // Serves as both callbacks, so done runs on success and on failure and has to read the outcome
    // from the context.
    const auto complete = [context, done] { done(context); };
    // A refused context is still ours, so it is released here.
    if (!ZemvoRuntime::sendMessageWithCallbacks(context, this, complete, complete)) {
        context->deleteLater();
        return false;
    }
    return true;
}

void HeadlessFiles::sendFile(const QString &to, const QString &path, const QString &mimeType)
{
    ZemvoFileTransferService *transfers = ZemvoRuntime::getFileTransferService();
    const QFileInfo source(path);
    if (!transfers || !source.isFile()) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no file transfers or no such file")}});
        return;
    }
    ZemvoCore::FileInfo info;
    info.name = source.fileName();
    // A type given with the command wins over the detected one. The voice memo test below compares
    // the exact name, so a file passed as "audio/wav" goes without a length.
    info.metadata.mimeType = mimeType.isEmpty() ? QMimeDatabase().mimeTypeForFile(source).name() : mimeType;
    // A WAV goes as the desktop sends a voice memo: with its length.
    if (info.metadata.mimeType == QLatin1String("audio/x-wav"))
        describeVoiceMemo(path, info.metadata);
    // The upload is this command's own: the transfers run one command at a
    // time here, so the first completion or error is its.
    m_connections << connect(transfers, &ZemvoFileTransferService::fileUploadError, this, [this](const QString &guid) {
        finish({{"ok", false}, {"guid", guid}, {"error", QStringLiteral("the upload failed")}});
    });
    // The message is built from the stored file info that the upload reports, not from the local
    // one above. The recipient is captured by value because sendFile has returned by then.
    m_connections << connect(
        transfers, &ZemvoFileTransferService::fileUploadCompleted, this,
        [this, to](const QString &, const QString &guid, const ZemvoCore::FileInfo &stored) {
            QString error;
            const QJsonObject file{{"guid", guid},
                                   {"hash", stored.metadata.fileHash},
                                   {"size", double(stored.metadata.size)},
                                   {"name", stored.name}};
            const auto sentTo = [this, file](ZemvoSendContext *done) {
                // Prefers the server's id; without one, the outbox entry's id still lets the
                // reader identify the message.
                QString msgId = done->serverMsgId;
                if (msgId.isEmpty() && done->hasOutbox())
                    msgId = done->outbox()->msgID;
                // Both conditions must hold: result 1 with a non-zero apiStatus still answers
                // false, with the context's text as the error.
                finish({{"ok", done->result == 1 && done->apiStatus == 0},
                        {"msgId", msgId},
                        {"file", file},
                        {"error", done->resultText}});
            };
            // The order matters: the runtime's send is tried only when sendToRoom returned false,
            // so a room message is not sent twice. The file is stored by now, hence its details
            // appear in the failure answer too.
            const bool sent = sendToRoom(to, stored, sentTo) || ZemvoRuntime::sendFile(to, stored, this, sentTo, &error);
            if (!sent)
                finish({{"ok", false}, {"file", file}, {"error", error}});
        });
    // The connections and the timer are in place before the upload is scheduled, so even a failure
    // reported during that call reaches finish.
    m_timeout.start(kTransferTimeoutMs);
    ZemvoRuntime::scheduleUpload(to, path, info, 0);
}

void HeadlessFiles::downloadFile(const QString &msgId, const QString &path)
{
    ZemvoCore::FileInfo file;
    bool found = false;
    // The visitor has no way to stop early, so the flag keeps the first match. The file is copied
    // out, and the message pointer is not needed after the visit.
    ZemvoRuntime::visitMessages(QString(), [&](ZemvoCore::ZemvoMessage *message) {
        if (!found && message->msgID == msgId && !message->files.isEmpty()) {
            file = message->files.first();
            found = true;
        }
    });
    ZemvoFileTransferService *transfers = ZemvoRuntime::getFileTransferService();
    // first() below needs a non-empty list, so a file message without a stored location is refused
    // here.
    if (!found || file.metadata.cloudLocations.isEmpty() || !transfers) {
        emit signalAnswer({{"ok", false}, {"error", QStringLiteral("no file message with that id")}});
        return;
    }
    const ZemvoCloudLocation location = file.metadata.cloudLocations.first();
    // Unlike an upload's, a download's guid is known beforehand, so reports about other files are
    // ignored.
    m_connections << connect(transfers, &ZemvoFileTransferService::fileDownloadError, this,
                             [this, guid = location.guid](const QString &failed) {
                                 if (failed == guid)
                                     finish({{"ok", false}, {"guid", guid}, {"error", QStringLiteral("the download failed")}});
                             });
    m_connections << connect(
        transfers, &ZemvoFileTransferService::fileDownloadCompleted, this,
        [this, location, path, expected = file.metadata.fileHash](const QString &done) {
            if (done != location.guid)
                return;
            // "ok" says that the transfer completed. The hash of the written file and the one from
            // the message are reported side by side; comparing them is left to the reader of the
            // answer.
            finish({{"ok", true},
                    {"guid", done},
                    {"path", path},
                    {"sha512", sha512HexOfFile(path)},
                    {"storedHash", expected}});
        });
    m_timeout.start(kTransferTimeoutMs);
    ZemvoRuntime::scheduleDownload(location.guid, location.domain, location.key, path, false, false);
}
