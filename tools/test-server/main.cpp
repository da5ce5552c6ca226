// zemvo-test-server: the messaging server of the tests and of `make run`.
// docs/test-server.md says how to run it and how to add an endpoint.
#include "TestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

// The order here matters: the command line is settled first, then the configuration is filled in,
// then the endpoints are registered, and only after that is the server started. The ready line
// goes out last, so a starter that reads it knows that start() succeeded.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption address("address", "Address to listen on (default 127.0.0.1).", "ip", "127.0.0.1");
    const QCommandLineOption port("port", "Port to listen on (0: any free port).", "port", "0");
    const QCommandLineOption state("state-dir", "Directory for the test authority and server key.", "dir");
    const QCommandLineOption accounts("accounts", "Accounts and network configuration (JSON).", "file");
    const QCommandLineOption cert("cert", "Server certificate chain (PEM), instead of a test authority.", "file");
    const QCommandLineOption key("key", "Private key of --cert (PEM).", "file");
    const QCommandLineOption ca("ca", "Authority of --cert (PEM), reported to the starter.", "file");
    const QCommandLineOption basic("basic-credential", "The \"user:password\" clients must send "
                                   "(default: $ZEMVO_TEST_BASIC_CREDENTIAL).", "credential");
    const QCommandLineOption token("control-token", "Token of the control interface (default: random).", "token");
    const QCommandLineOption exitWithParent("exit-with-parent",
                                            "End when the process that started it ends (a test that crashes "
                                            "leaves no server behind).");
    const QCommandLineOption objectStore("object-store", "Address of the object store the login receipts name.", "url");
    const QCommandLineOption objectBucket("object-store-bucket", "Its bucket (default zemvo-files).", "name",
                                          "zemvo-files");
    const QCommandLineOption fileProxy("file-proxy", "The login receipts send the clients' files through the "
                                                     "server's file proxy instead of an object store.");
    parser.addOptions({address, port, state, accounts, cert, key, ca, basic, token, exitWithParent, objectStore,
                       objectBucket, fileProxy});
    // process() ends the program itself on --help or an unknown option, so the lines below see
    // only a command line that parsed.
    parser.process(app);
    if (parser.isSet(exitWithParent)) {
        // The kernel sends SIGTERM when the parent ends, but only for an end that comes after this
        // request. A parent that is already gone triggers nothing, hence the look at getppid().
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The starter may have gone before the request took effect.
        if (getppid() == 1)
            return 1;
    }

    // Declared before the server, so it is destroyed after it: the directory goes away with its
    // contents only once the server no longer exists. It is created even when --state-dir is
    // given, and then stays unused.
    QTemporaryDir temporary;
    TestServerConfig config;
    config.address = QHostAddress(parser.value(address));
    if (config.address.isNull()) {
        std::fprintf(stderr, "zemvo-test-server: --address needs an IP address\n");
        return 1;
    }
    config.port = quint16(parser.value(port).toUInt());
    config.stateDirectory = parser.isSet(state) ? parser.value(state) : temporary.path();
    QDir().mkpath(config.stateDirectory);
    config.accountsFile = parser.value(accounts);
    config.chainFile = parser.value(cert);
    config.keyFile = parser.value(key);
    config.caFile = parser.value(ca);
    // The test is isSet(), not an empty value: an option given on the command line wins over the
    // environment, even when it is empty.
    config.basicCredential = parser.isSet(basic) ? parser.value(basic).toUtf8()
                                                 : qgetenv("ZEMVO_TEST_BASIC_CREDENTIAL");
    config.controlToken = parser.value(token).toUtf8();
    config.objectStoreUrl = parser.value(objectStore);
    config.objectStoreBucket = parser.value(objectBucket);
    config.fileProxy = parser.isSet(fileProxy);

    TestServer server(config);
    // All endpoints are registered before start(), so the server does not begin its work with part
    // of them missing.
    registerNetworkEndpoints(server);
    registerAccountEndpoints(server);
    registerMembershipEndpoints(server);
    registerUserEndpoints(server);
    registerRegistrationEndpoints(server);
    registerMessageEndpoints(server);
    registerUserInfoEndpoints(server);
    registerContactEndpoints(server);
    registerDirectoryEndpoints(server);
    registerSignInEndpoints(server);
    registerCallEndpoints(server);
    registerBackupEndpoints(server);
    registerVerificationEndpoints(server);
    registerProvisionedAccountEndpoints(server);
    registerEnterpriseConfigEndpoints(server);
    QString error;
    // A failed start puts its reason on stderr and leaves stdout empty, so a waiting starter sees
    // an exit code of 1 instead of a ready line.
    if (!server.start(&error)) {
        std::fprintf(stderr, "zemvo-test-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", server.readyLine().constData());
    // stdout is fully buffered when it is a pipe, and exec() does not return while the server
    // runs. Without the flush the starter would wait for a line that is still in the buffer.
    std::fflush(stdout);
    return app.exec();
}
