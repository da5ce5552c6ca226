#pragma once

#include "HttpMessage.h"

#include <QByteArray>
#include <QDir>
#include <QString>

class TestSessions;

// The server's file proxy: the files of the signed-in clients, kept in a
// folder of the server's state, spoken to in the object store's protocol
// (a PUT of a whole object; multipart upload: start, parts, complete,
// abort; a GET with or without a "bytes=N-" range; DELETE). Uploads go
// under "/fileproxy/upload/<name>", downloads come from
// "/fileproxy/download/<name>". Every request must show the client, the
// deployment's Basic credential and an open session (account, app and
// session token, as the push channel's upgrade does).
class TestFileProxy
{
public:
    TestFileProxy(const QString &stateDirectory, const QByteArray &basicCredential, TestSessions &sessions);

    static bool handles(const QByteArray &path) { return path.startsWith("/fileproxy/"); }
    HttpResponse handle(const HttpRequest &request);

private:
    HttpResponse refusal(const HttpRequest &request) const;
    HttpResponse upload(const HttpRequest &request, const QString &name);
    HttpResponse download(const HttpRequest &request, const QString &name) const;
    HttpResponse completeMultipart(const QString &name, const QString &uploadId, const QByteArray &body);
    QString objectPath(const QString &name) const { return m_folder.filePath(name); }
    QString partsFolder(const QString &uploadId) const;

    QDir m_folder;
    QByteArray m_basicCredential;
    TestSessions &m_sessions;
};
