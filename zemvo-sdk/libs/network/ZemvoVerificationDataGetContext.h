#pragma once

#include "ZemvoRequestContext.h"

// Downloads the verification video of another user: the server keeps it
// sealed under that user's verification data key, which reached us in the
// user's verification message. With saveToFiles the video and its version
// go to files named by the user's server ID hash in the private verify
// folder (and a converter, when one is installed beside the program, makes
// the ".wmv" copy); otherwise the bytes stay in videoData.
class ZemvoVerificationDataGetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoVerificationDataGetContext(const QString &targetUname, const QByteArray &dataKey, bool saveToFiles,
                                    int requestId = 0);
    ~ZemvoVerificationDataGetContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    // A server ID hash as the server makes them: 64 lower- or upper-case
    // hexadecimal digits. Only such a name ever becomes part of a path.
    static bool isServerIdHash(const QString &text);
    // The files of a user's video in the verify folder ("" for a name that
    // is no server ID hash).
    static QString videoPath(const QString &targetUname, const QString &suffix);
    // The converter beside the program; tests point it elsewhere.
    static void setConverterPath(const QString &path);

    QString targetUname;
    QByteArray dataKey;
    qint32 dataVersion = 0;
    bool saveToFiles = false;
    QByteArray videoData;

signals:
    void signalRequestCompleted(ZemvoVerificationDataGetContext *context);

private:
    bool storeVideo(const QByteArray &video);
    void convert(const QString &mp4, const QString &wmv);
};
