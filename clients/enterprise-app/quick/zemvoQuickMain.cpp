#include "zemvoQuickMain.h"

#include "ZemvoImageProvider.h"
#include "ZemvoImageProviderQMLBridge.h"
#include "ZemvoQmlTypes.h"
#include "ZemvoQmlUrls.h"
#include "ZemvoQuickLog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

#include <array>

namespace {
QPointer<QQuickWindow> g_mainWindow;
constexpr int kMaxInvokeArguments = 10;
} // namespace

zemvoQuickMain::zemvoQuickMain(QObject *mainController)
    : QObject(nullptr)
    , m_mainController(mainController)
{
    m_engine = new QQmlApplicationEngine(this);
    m_engine->addImportPath(QStringLiteral("qml"));
    m_engine->addImportPath(QStringLiteral("qrc:/qml/widgets/"));
    m_rootContext = m_engine->rootContext();
    ZemvoQmlTypes::registerTypes(m_engine);
    addImageProviders();
    QCoreApplication::instance()->installEventFilter(this);
    m_profilePicPollTimer = new QTimer(this);
    m_profilePicPollTimer->setInterval(kProfilePicPollMs);
    connect(m_profilePicPollTimer, &QTimer::timeout, this, &zemvoQuickMain::slotServerProfilePicPollTimeout);
}

zemvoQuickMain::~zemvoQuickMain()
{
    qCDebug(lcQuick).noquote() << "deleting zemvoQuickMain";
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    const QList<QObject *> roots = m_engine->rootObjects();
    g_mainWindow = nullptr;
    if (!roots.isEmpty())
        delete roots.first();
    // The engine, a child, goes with the QObject base, taking the image
    // providers with it.
}

// The two picture stores QML reads by id; the engine owns them.
void zemvoQuickMain::addImageProviders()
{
    m_imageServer = new ZemvoImageProvider;
    m_fileMessageImageServer = new ZemvoImageProvider;
    m_fileMessageImageServer->setDefaultImage(QStringLiteral(":/images/default_favicon.png"));
    m_engine->addImageProvider(QStringLiteral("imageserver"), m_imageServer);
    m_engine->addImageProvider(QStringLiteral("filemessageimageserver"), m_fileMessageImageServer);
    m_imageServerBridge = new ZemvoImageProviderQMLBridge(m_imageServer, this);
    m_fileMessageImageServerBridge = new ZemvoImageProviderQMLBridge(m_fileMessageImageServer, this);
    m_rootContext->setContextProperty(QStringLiteral("imageserverQml"), m_imageServerBridge);
    m_rootContext->setContextProperty(QStringLiteral("filemessageimageserverQml"), m_fileMessageImageServerBridge);
}

bool zemvoQuickMain::loadMainWindow(bool showUi)
{
    m_engine->load(QUrl(ZemvoQmlUrls::kMainWindow));
    const QList<QObject *> roots = m_engine->rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        qCCritical(lcQuick).noquote() << "The main window did not load from " + ZemvoQmlUrls::kMainWindow;
        return false;
    }
    g_mainWindow = window;
    watchMainWindow(window);
    if (showUi)
        window->show();
    return true;
}

void zemvoQuickMain::watchMainWindow(QQuickWindow *window)
{
    connect(window, &QWindow::activeChanged, this, [this, window] {
        m_mainWindowActive = window->isActive();
        if (m_mainWindowActive)
            emit sigWindowRaised();
    });
}

// The session's models come with the conversation, contact and call parts
// of the program; until then a session has nothing to attach.
void zemvoQuickMain::attachSessionModels(QObject *sessionConvoList)
{
    Q_UNUSED(sessionConvoList);
    qCInfo(lcQuick).noquote() << "zemvoQuickMain: the session models are not connected yet";
}

void zemvoQuickMain::resetSessionModels()
{
    qCInfo(lcQuick).noquote() << "zemvoQuickMain: the session models are not connected yet";
}

QQuickWindow *zemvoQuickMain::mainWindow()
{
    return g_mainWindow.data();
}

bool zemvoQuickMain::invokeMainWindow(const char *function, const QVariantList &arguments)
{
    QQuickWindow *window = g_mainWindow.data();
    if (!window)
        return false;
    if (arguments.size() > kMaxInvokeArguments) {
        qCWarning(lcQuick).noquote() << QStringLiteral("main window call %1: too many arguments").arg(function);
        return false;
    }
    std::array<QGenericArgument, kMaxInvokeArguments> args{};
    for (int i = 0; i < arguments.size(); ++i)
        args[i] = Q_ARG(QVariant, arguments.at(i));
    QVariant result;
    const bool called = QMetaObject::invokeMethod(window, function, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result),
                                                  args[0], args[1], args[2], args[3], args[4], args[5], args[6],
                                                  args[7], args[8], args[9]);
    if (!called)
        qCWarning(lcQuick).noquote() << QStringLiteral("the main window has no function %1 taking %2 arguments")
                                            .arg(QLatin1String(function))
                                            .arg(arguments.size());
    return called;
}

void zemvoQuickMain::showMessageBox(const QString &text, const QString &title)
{
    invokeMainWindow("showMessageBox", {text, title});
}

void zemvoQuickMain::hidePopupMessageBox()
{
    invokeMainWindow("hidePopupMessageBox");
}

bool zemvoQuickMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat() && key->key() == Qt::Key_Tab) {
            const QList<QObject *> roots = m_engine->rootObjects();
            return !roots.isEmpty() && roots.first()->property("splashScreenVisible").toBool();
        }
    }
    return QObject::eventFilter(watched, event);
}

void zemvoQuickMain::slotRaise()
{
    if (QQuickWindow *window = g_mainWindow.data()) {
        window->showNormal();
        window->raise();
        window->requestActivate();
    }
}

void zemvoQuickMain::slotServerProfilePicPollTimeout()
{
    qCInfo(lcQuick).noquote() << "zemvoQuickMain: the profile picture poll is not connected yet";
}
