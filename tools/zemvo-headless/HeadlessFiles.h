#pragma once

#include "HeadlessCommand.h"
#include "ZemvoFileMetadata.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

class ZemvoLoginContext;
class ZemvoSendContext;

// The driver's commands for files, over the runtime's file transfers:
//   send-file <to> <path> [mime type]   encrypts and stores the file, then
//                                       (to a user, room or group)
//                                       sends it as a file message; answers
//                                       with the message and the stored
//                                       file's guid and hash
//   download-file <message id> <path>   fetches the file of a received file
//                                       message and decrypts it to the path;
//                                       answers with the plain file's SHA-512
// The sign-in's storage settings reach the transfers as in the window.
class HeadlessFiles : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessFiles(QObject *parent = nullptr);

    static bool handles(const QString &name);
    void execute(const HeadlessCommand &command);
    // The object store (or the server's file proxy) the sign-in named.
    static void configure(const ZemvoLoginContext *login);

signals:
    void signalAnswer(QJsonObject answer);

private:
    void sendFile(const QString &to, const QString &path, const QString &mimeType);
    bool sendToRoom(const QString &vGroupID, const ZemvoCore::FileInfo &stored,
                    const std::function<void(ZemvoSendContext *)> &done);
    static void describeVoiceMemo(const QString &path, ZemvoFileMetadata &metadata);
    void downloadFile(const QString &msgId, const QString &path);
    void finish(QJsonObject answer);

    QTimer m_timeout;
    QList<QMetaObject::Connection> m_connections;
};
