#pragma once

#include "ZemvoRequestContext.h"

#include <QImage>

// Uploads the signed-in user's new profile picture (a 200x200 JPEG sealed
// to the server session), or removes it when the image is null.
class ZemvoUserProfileSetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoUserProfileSetContext(const QImage &image, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QByteArray imageBytes; // the JPEG; empty to remove the picture

signals:
    void signalRequestCompleted(ZemvoUserProfileSetContext *context);
};
