#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The driver's command line. The HTTP Basic credential may also come from
// $ZEMVO_TEST_BASIC_CREDENTIAL, which keeps it out of the process list.
struct HeadlessOptions
{
    QString dataDir;
    QString serverHost; // host:port of the messaging server
    QString caFile;
    QString serverKey;  // the server's public key (Base64)
    bool production = false;   // the credential's user is the production one
    QByteArray basicPassword;
    QString logLevel = QStringLiteral("warning");
    // The call clock moves only by the driver's advance-call-clock.
    bool manualCallClock = false;
    // The call's devices: camera ("test:<pattern>", "v4l2:/dev/videoN"),
    // sound input and output by their sound-server names.
    QString camera;
    QString microphone;
    QString speaker;
    bool hdVideo = false; // the camera at 720 pixels square

    // Empty on success; else what is wrong with the command line.
    QString parse(const QStringList &arguments);
    // Logging filter rules for the level ("debug" ... "critical", "off").
    QString loggingRules() const;
};
