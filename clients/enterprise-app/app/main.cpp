// zemvo-desktop: the desktop program. main prepares logging, graphics, the
// environment and the resources, creates the single-instance application,
// starts the runtime, installs the translations, creates the application
// controller, queues its start-up and runs the event loop.
#include "ZemvoAppLog.h"
#include "ZemvoApplication.h"
#include "ProductIdentity.h"
#include "QZXing.h"
#include "ZemvoQmlTypes.h"
#include "zemvoMain.h"

#include "ProfileTimer.h"
#include "ZemvoCommandLine.h"
#include "ZemvoLogger.h"
#include "ZemvoRuntime.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QTranslator>

#ifndef ZEMVO_DEFAULT_SERVER_URL
#error "ZEMVO_DEFAULT_SERVER_URL names the default messaging server"
#endif

using ZemvoCore::ZemvoRuntime;

namespace {

const QString kProductName = productName();
const QByteArray kUrlScheme = QByteArrayLiteral("zemvoent");
constexpr int kEditionEnterprise = 2;
constexpr int kServiceModeNormal = 1;

// "-angle" wins over "-desktop"; each is reported in the order given.
void applyGraphicsSwitches(int argc, char **argv)
{
    bool angle = false;
    bool desktop = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-angle") {
            qCInfo(lcApp).noquote() << "Windows ANGLE set";
            angle = true;
        } else if (argument == "-desktop") {
            qCInfo(lcApp).noquote() << "Windows DESKTOP set";
            desktop = true;
        }
    }
    if (angle) {
        qCInfo(lcApp).noquote() << "Using Windows ANGLE";
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    } else if (desktop) {
        qCInfo(lcApp).noquote() << "Using Windows Desktop";
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    }
}

void prepareEnvironment()
{
    qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", "Floor");
    qputenv("QT_BEARER_POLL_TIMEOUT", "2147483647"); // no bearer polling: the longest interval a timer takes (-1 warns)
    qputenv("QML_DISABLE_DISK_CACHE", "1");
}

// The password of the messaging server's HTTP Basic credential is a setting
// of the installation, never part of the program.
void handOverBasicCredential()
{
    QByteArray password = qgetenv("ZEMVO_BASIC_CREDENTIAL");
    qunsetenv("ZEMVO_BASIC_CREDENTIAL");
    ZemvoRuntime::setBasicPasswords(password, QByteArray());
    password.fill('\0');
}

void logStartupLines()
{
    qCDebug(lcApp).noquote() << "(" + QCoreApplication::libraryPaths().join(QStringLiteral(", ")) + ")";
    qCInfo(lcApp).noquote() << platformName() + QLatin1Char(' ')
                                   + versionString(true) + QStringLiteral("\r\n")
                                   + buildString(true);
    qCDebug(lcApp) << "QLibraryInfo::location(QLibraryInfo::TranslationsPath)"
                   << QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    qCInfo(lcApp) << "QLocale::system().name()" << QLocale::system().name();
    qCInfo(lcApp).noquote() << "Application " + QCoreApplication::applicationName() + " for "
                                   + QCoreApplication::organizationName();
}

void startRuntime(int argc, char **argv)
{
    handOverBasicCredential();
    ZemvoRuntime::setConfigurationErrorReporter([](const QString &title, const QString &text) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
    });
    ZemvoRuntime::start(argc, argv, startupKind(), QCoreApplication::organizationName(),
                        QCoreApplication::applicationName(), QStringLiteral(ZEMVO_DEFAULT_SERVER_URL), QString(),
                        QString::fromLatin1(kUrlScheme), true, kEditionEnterprise, QString(), kServiceModeNormal,
                        false);
}

// A catalogue missing for the locale leaves the texts untranslated.
QTranslator *installTranslator(const QString &baseName, const QString &directory)
{
    auto *translator = new QTranslator;
    if (translator->load(QLocale::system(), baseName, QStringLiteral("_"), directory, QStringLiteral(".qm")))
        QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace

// The main tree, the emoji images (made by the message view library) and
// the translations, in that order (outside any namespace, as resource
// initialisation must be).
static void registerResources()
{
    Q_INIT_RESOURCE(app);
    Q_INIT_RESOURCE(emojiimages);
    Q_INIT_RESOURCE(translations);
}

int main(int argc, char **argv)
{
    checkUsageSwitches(argc, argv, true);
    ZemvoLogger::parseCommandLine(argc, argv);
    ZemvoLogger::setRedactLogs(true);
    ZemvoLogger::setLoggingLevel(1);
    ZemvoLogger::setLoggingEnabled(true);
    qInstallMessageHandler(ZemvoLogger::messageHandler);
    applyGraphicsSwitches(argc, argv);
    ZemvoQmlTypes::registerStartupTypes();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.connections.warning=false"));
    registerResources();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // The single sign-on page's web view shares the window's OpenGL
    // context; this must come before the application object. The web
    // engine itself loads with that page's QML import, not at start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    prepareEnvironment();
    QCoreApplication::setApplicationName(kProductName);
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");

    auto *app = new ZemvoApplication(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/products/ZemvoEnterprise/ZemvoEnterprise.png")));
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QZXing::registerQMLTypes();
    logStartupLines();
    QCoreApplication::setApplicationName(kProductName);
    QCoreApplication::setOrganizationName(organisationName());
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    startRuntime(argc, argv);
    ZemvoRuntime::setPlatformTexts(platformName(), versionString(true) + QLatin1Char(' ') + buildString(true));

    qCDebug(lcApp).noquote() << "Detected locale: " + QLocale::system().name();
    QTranslator *appTranslator = installTranslator(QStringLiteral("zemvo"), QStringLiteral(":/translations"));
    QTranslator *sdkTranslator = installTranslator(QStringLiteral("zemvo-sdk"), QStringLiteral(":/zemvo-sdk/translations"));
    ProfileTimer::profileTime(QStringLiteral("CLIENT START"), ProfileTimer::Start, true);

    zemvoMain *controller = zemvoMain::instance();
    controller->attachApplication(app);
    QObject::connect(app, &QCoreApplication::aboutToQuit, controller, &zemvoMain::slotAppQuit);
    QTimer::singleShot(0, controller, [controller] { controller->slotAppStartup(false); });

    const int result = QApplication::exec();
    appTranslator->deleteLater();
    sdkTranslator->deleteLater();
    delete app;
    return result;
}
