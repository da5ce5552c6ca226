#pragma once

#include <QByteArray>
#include <QString>

// Process-wide start-up values: the runtime's start parameters and the flags
// its constructor derives from them and from the command line. They are
// written on the GUI thread while the runtime is built, before any worker
// thread exists, and only read afterwards; hence no lock.
struct ZemvoProcessValues {
    // Start-up parameters (argument order of ZemvoCore::ZemvoRuntime::start).
    int productType = 0;
    QString organizationName;
    QString productName;
    QString defaultServerURL;
    QString defaultDirectoryURL;
    QString urlScheme;
    bool production = false;
    int editionType = 0;
    QString dataLocation;
    int runtimeMode = 1;
    bool keepEdits = false;

    // Bytes of "user:password" sent base64-encoded after "Basic ".
    QByteArray requestCredential;
    bool profiling = false;
    bool databaseEncryption = true; // nothing turns it off
    bool databaseExclusiveLocking = false;
    bool dataLocationGiven = false;

    // Key-pair expiry seconds handed to the session's configuration.
    qint64 keyExpiryFallback = 0;
    qint64 keyExpiryUnused = 0;
    qint64 keyExpiryNormal = 0;

    // Development switches (honoured only with the production switch off).
    QString userSwitchName;
    bool databaseDump = false;
    bool validationDump = false;
    bool convoDump = false;
    QString convoDumpGroupId;
    bool capacityTest = false;
    int capacityTestUsers = 0;
    bool debugSyncingConvos = false;
    bool debugContactBackup = false;

    static ZemvoProcessValues &instance();
};

enum ZemvoEditionType : int {
    ZemvoEditionMessenger = 0,
    ZemvoEditionProfessional = 1,
    ZemvoEditionEnterprise = 2,
    ZemvoEditionPlus = 3,
    ZemvoEditionBlackout = 4,
};

enum ZemvoRuntimeMode : int {
    ZemvoRuntimeModeMockServer = 0,
    ZemvoRuntimeModeNormal = 1,
    ZemvoRuntimeModeDrain = 2,
};
