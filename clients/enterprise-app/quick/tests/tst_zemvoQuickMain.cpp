#include "CursorBlinkTimeout.h"
#include "LocalUrlInterceptor.h"
#include "NetworkConnectionMonitor.h"
#include "ServerModel.h"
#include "ZemvoImageProvider.h"
#include "zemvoQuickMain.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSValue>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The front controller over the program's own main window (from the
// program's resources): the window pointer, calls by name and the Tab
// filter of the splash screen.
class TestZemvoQuickMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void callsAreSkippedWithoutAWindow();
    void loadsTheMainWindow();
    void theWindowWritesInTheProgramsOwnFont();
    void theCursorStopsBlinkingWhenIdle();
    void tabIsSwallowedOnlyWhileTheSplashShows_data();
    void tabIsSwallowedOnlyWhileTheSplashShows();
    void imageServersAreRegistered();
    void theEngineFetchesOnlyItsOwn();
    void aBoxAnswersOnceThroughItsWrapper();
    void boxTextShowsAsWritten();
    void boxKeysAnswerOnce_data();
    void boxKeysAnswerOnce();
    void sessionCallsSwitchTheScreens();
    void linksOpenByTheirScheme_data();
    void linksOpenByTheirScheme();
    void deletionClearsTheWindowPointer();

private:
    bool tabEaten(bool autoRepeat, Qt::Key key = Qt::Key_Tab)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        return m_quick->eventFilter(zemvoQuickMain::mainWindow(), &event);
    }

    QTemporaryDir m_dir;
    zemvoQuickMain *m_quick = nullptr;
};

// The server list as the program starts with it (no server yet), so the
// front controller has its reachability check.
void TestZemvoQuickMain::initTestCase()
{
    Q_INIT_RESOURCE(app);
    m_quick = new zemvoQuickMain(nullptr);
    auto *servers = new QSettings(m_dir.filePath("servers.ini"), QSettings::IniFormat, m_quick);
    m_quick->setServerListStore(servers);
    m_quick->setServerModel(new ServerModel(servers, nullptr, m_quick));
}

void TestZemvoQuickMain::callsAreSkippedWithoutAWindow()
{
    QVERIFY(!zemvoQuickMain::mainWindow());
    QVERIFY(!zemvoQuickMain::invokeMainWindow("hidePopupMessageBox"));
    QVERIFY(!tabEaten(false)); // no window, nothing to protect
}

void TestZemvoQuickMain::loadsTheMainWindow()
{
    QVERIFY(m_quick->loadMainWindow(false));
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    QVERIFY(window);
    QVERIFY(window->property("splashScreenVisible").toBool());
    QVERIFY(zemvoQuickMain::invokeMainWindow("hidePopupMessageBox"));
    QTest::ignoreMessage(QtWarningMsg, "the main window has no function noSuchFunction taking 1 arguments");
    QVERIFY(!zemvoQuickMain::invokeMainWindow("noSuchFunction", {1}));
}

// The program brings its fonts: the faces in its resources are in the
// application's font database and the regular one is the window's font,
// whatever the system's default is.
void TestZemvoQuickMain::theWindowWritesInTheProgramsOwnFont()
{
    const QString family = QStringLiteral("DejaVu Sans");
    QCOMPARE(QGuiApplication::font().family(), family);
    QFontDatabase fonts;
    QVERIFY(fonts.families().contains(family));
    QVERIFY(fonts.families().contains(QStringLiteral("DejaVu Sans Mono")));
    QVERIFY(fonts.styles(family).contains(QStringLiteral("Bold")));
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    QVERIFY(window);
    QCOMPARE(window->contentItem()->property("font").value<QFont>().family(), family);
}

// The window's text cursor stops blinking after the desktop's usual ten
// seconds without input.
void TestZemvoQuickMain::theCursorStopsBlinkingWhenIdle()
{
    const QList<CursorBlinkTimeout *> timeouts = m_quick->findChildren<CursorBlinkTimeout *>();
    QCOMPARE(timeouts.size(), 1);
    QCOMPARE(timeouts.constFirst()->timeoutMs(), 10000);
}

void TestZemvoQuickMain::tabIsSwallowedOnlyWhileTheSplashShows_data()
{
    QTest::addColumn<bool>("inSession");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("eaten");
    QTest::newRow("splash, Tab") << false << false << int(Qt::Key_Tab) << true;
    QTest::newRow("splash, repeated Tab") << false << true << int(Qt::Key_Tab) << false;
    QTest::newRow("splash, other key") << false << false << int(Qt::Key_A) << false;
    QTest::newRow("in session, Tab") << true << false << int(Qt::Key_Tab) << false;
}

void TestZemvoQuickMain::tabIsSwallowedOnlyWhileTheSplashShows()
{
    QFETCH(bool, inSession);
    QFETCH(bool, autoRepeat);
    QFETCH(int, key);
    QFETCH(bool, eaten);
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    QVERIFY(window);
    window->setProperty("inSession", inSession);
    QCOMPARE(window->property("splashScreenVisible").toBool(), !inSession);
    QCOMPARE(tabEaten(autoRepeat, Qt::Key(key)), eaten);
    window->setProperty("inSession", false);
}

void TestZemvoQuickMain::imageServersAreRegistered()
{
    QQmlApplicationEngine *engine = m_quick->engine();
    QCOMPARE(engine->imageProvider("imageserver"), m_quick->imageServer());
    QCOMPARE(engine->imageProvider("filemessageimageserver"), m_quick->fileMessageImageServer());
    QVERIFY(engine->imageProvider("standardiconprovider"));
    // The file-message images fall back to the default favicon.
    QVERIFY(!m_quick->fileMessageImageServer()->findImage("no-such-id").isNull());
    QVERIFY(!m_quick->profilePicPollTimer().isActive());
    QCOMPARE(m_quick->profilePicPollTimer().interval(), 1800000);
}

// The window's engine (which loaded the window from the resources through
// it) has the interceptor, and its network access refuses a remote image
// at once, without knocking on the test's listener.
void TestZemvoQuickMain::theEngineFetchesOnlyItsOwn()
{
    QQmlApplicationEngine *engine = m_quick->engine();
    QVERIFY(dynamic_cast<LocalUrlInterceptor *>(engine->urlInterceptor()));
    QVERIFY(engine->networkAccessManagerFactory());
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QScopedPointer<QNetworkAccessManager> network(engine->networkAccessManagerFactory()->create(nullptr));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused a QML fetch outside the program: http://127.0.0.1:\\d+/x.png$"));
    QScopedPointer<QNetworkReply> reply(
        network->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x.png?seen=ana").arg(listener.serverPort())))));
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(10000));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    QVERIFY(!listener.hasPendingConnections());
}

// The callback reaches QML in a wrapper that answers once and goes.
void TestZemvoQuickMain::aBoxAnswersOnceThroughItsWrapper()
{
    QList<int> answers;
    m_quick->showMessageBox(QStringLiteral("A new device wants to sign in."), QStringLiteral("New device"),
                            {QStringLiteral("Deny"), QStringLiteral("APPROVE")}, [&answers](int i) { answers << i; });
    QObject *layer = zemvoQuickMain::mainWindow()->findChild<QObject *>(QStringLiteral("boxLayer"));
    QVERIFY(layer);
    const QJSValue box = layer->property("current").value<QJSValue>();
    QCOMPARE(box.property(QStringLiteral("title")).toString(), QStringLiteral("New device"));
    QPointer<QObject> wrapper = box.property(QStringLiteral("callback")).toQObject();
    QVERIFY(wrapper);
    QVERIFY(QMetaObject::invokeMethod(layer, "answerReturn"));
    QVERIFY(QMetaObject::invokeMethod(layer, "answerReturn")); // no box left: nothing
    QCOMPARE(answers, QList<int>{1});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!wrapper);
}

// A box's text from outside (a name, a server's answer) shows as written in
// the program's window: its tags are text and its image is never fetched;
// a box the program builds as markup keeps its formatting.
void TestZemvoQuickMain::boxTextShowsAsWritten()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString name = QStringLiteral("<b>Ana</b> & <img src=\"http://127.0.0.1:%1/seen.png\">").arg(listener.serverPort());
    QObject *layer = zemvoQuickMain::mainWindow()->findChild<QObject *>(QStringLiteral("boxLayer"));
    QVERIFY(layer);
    auto *text = zemvoQuickMain::mainWindow()->findChild<QQuickItem *>(QStringLiteral("boxText"));
    QVERIFY(text);

    m_quick->showMessageBox(name + QStringLiteral("\nsecond line"), QStringLiteral("Names"), {QStringLiteral("OK")},
                            [](int) {});
    QCOMPARE(text->property("text").toString(),
             QStringLiteral("&lt;b&gt;Ana&lt;/b&gt; &amp; &lt;img src=&quot;http://127.0.0.1:%1/seen.png&quot;&gt;<br>second line")
                 .arg(listener.serverPort()));
    // Laid out as a plain label of the same width lays out the raw text.
    QQmlComponent plain(m_quick->engine());
    plain.setData("import QtQuick 2.15; import QtQuick.Controls 2.15; "
                  "Label { textFormat: Text.PlainText; wrapMode: Text.Wrap }",
                  QUrl());
    QScopedPointer<QObject> reference(plain.create());
    QVERIFY(reference);
    reference->setProperty("font", text->property("font"));
    reference->setProperty("width", text->property("width"));
    reference->setProperty("text", name + QStringLiteral("\nsecond line"));
    QCOMPARE(text->property("lineCount").toInt(), reference->property("lineCount").toInt());
    QVERIFY2(qAbs(text->property("contentWidth").toReal() - reference->property("contentWidth").toReal()) <= 1.0,
             qPrintable(QStringLiteral("%1 against %2").arg(text->property("contentWidth").toReal())
                            .arg(reference->property("contentWidth").toReal())));
    QVERIFY(QMetaObject::invokeMethod(layer, "answerReturn"));

    m_quick->showMarkupMessageBox(QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()), QStringLiteral("Markup"),
                                  {QStringLiteral("OK")}, [](int) {});
    QCOMPARE(text->property("text").toString(), QStringLiteral("<b>%1</b>").arg(name.toHtmlEscaped()));
    QVERIFY(QMetaObject::invokeMethod(layer, "answerReturn"));
    QCoreApplication::processEvents();
    QVERIFY(!listener.hasPendingConnections());
}

void TestZemvoQuickMain::boxKeysAnswerOnce_data()
{
    QTest::addColumn<int>("buttonCount");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("answers");
    QTest::newRow("Return, one button") << 1 << int(Qt::Key_Return) << QList<int>{0};
    QTest::newRow("Return, two buttons") << 2 << int(Qt::Key_Return) << QList<int>{1};
    QTest::newRow("Enter, three buttons") << 3 << int(Qt::Key_Enter) << QList<int>{2};
    QTest::newRow("Return, four buttons") << 4 << int(Qt::Key_Return) << QList<int>{};
    QTest::newRow("Escape, two buttons") << 2 << int(Qt::Key_Escape) << QList<int>{0};
    QTest::newRow("Escape, four buttons") << 4 << int(Qt::Key_Escape) << QList<int>{0};
}

// Real key presses on the program's own window: Return or Enter answers the
// last of at most three buttons, Escape the first; a second press finds no
// box and the callback is not called again.
void TestZemvoQuickMain::boxKeysAnswerOnce()
{
    QFETCH(int, buttonCount);
    QFETCH(int, key);
    QFETCH(QList<int>, answers);
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVariantList buttons;
    for (int i = 0; i < buttonCount; ++i)
        buttons << QStringLiteral("Choice %1").arg(i);
    QList<int> given;
    m_quick->showMessageBox(QStringLiteral("Pick one."), QStringLiteral("Keys"), buttons,
                            [&given](int index) { given << index; });
    QObject *layer = window->findChild<QObject *>(QStringLiteral("boxLayer"));
    QVERIFY(layer);
    QTRY_VERIFY(window->activeFocusItem());
    QTest::keyClick(window, Qt::Key(key));
    QTest::keyClick(window, Qt::Key(key));
    QCOMPARE(given, answers);
    const auto waiting = [layer] {
        return layer->property("queue").value<QJSValue>().property(QStringLiteral("length")).toInt();
    };
    if (answers.isEmpty()) { // four buttons: the box waits for a click
        QCOMPARE(waiting(), 1);
        QVERIFY(QMetaObject::invokeMethod(layer, "answer", Q_ARG(QVariant, 3)));
        QCOMPARE(given, QList<int>{3});
    }
    QCOMPARE(waiting(), 0);
    window->hide();
}

// The server's reachability shows only on the sign-in screens: its check
// rests while a session shows (no probe a second for as long as someone is
// signed in) and runs again with each way back to those screens.
void TestZemvoQuickMain::sessionCallsSwitchTheScreens()
{
    QQuickWindow *window = zemvoQuickMain::mainWindow();
    NetworkConnectionMonitor *check = m_quick->connectionMonitor();
    QVERIFY(check);
    QVERIFY(check->isRunning()); // started with the window
    m_quick->startSession();
    QVERIFY(window->property("inSession").toBool());
    QVERIFY(!window->property("splashScreenVisible").toBool());
    QVERIFY(!check->isRunning());
    m_quick->stopSession(ZemvoLoginMode::LOGIN_NATIVE, QStringLiteral("Your session ended."));
    QVERIFY(!window->property("inSession").toBool());
    QVERIFY(check->isRunning());
    QObject *error = window->findChild<QObject *>(QStringLiteral("loginError"));
    QVERIFY(error);
    QCOMPARE(error->property("text").toString(), QStringLiteral("Your session ended."));
    m_quick->stopSession(ZemvoLoginMode::LOGIN_RESET, QString());
    QVERIFY(window->property("splashScreenVisible").toBool());

    m_quick->startSession();
    m_quick->resetAndShowInitialScreen();
    QVERIFY(check->isRunning());
    m_quick->startSession();
    m_quick->resetAndShowRegistrationSSOScreen(QStringLiteral("company"));
    QVERIFY(!window->property("inSession").toBool());
    QVERIFY(check->isRunning());
}

// Stands in for the desktop's handlers: records what would be opened.
class OpenedLinks : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

void TestZemvoQuickMain::linksOpenByTheirScheme_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("asks");   // a box first, opened only on "Open"
    QTest::addColumn<bool>("opened"); // without asking
    QTest::newRow("https") << "https://example.com/a?b=c" << false << true;
    QTest::newRow("http, upper case") << "HTTP://example.com/" << false << true;
    QTest::newRow("mailto") << "mailto:ann@example.com" << false << true;
    QTest::newRow("a local file") << "file:///etc/passwd" << true << false;
    QTest::newRow("another program") << "ssh://host.example" << true << false;
    QTest::newRow("no scheme") << "example.com" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

// A link from a received message reaches the desktop's handler only for
// the web and mail; anything else asks first.
void TestZemvoQuickMain::linksOpenByTheirScheme()
{
    QFETCH(QString, link);
    QFETCH(bool, asks);
    QFETCH(bool, opened);
    OpenedLinks handler;
    const QStringList schemes{"http", "https", "mailto", "file", "ssh"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &handler, "open");
    QObject *layer = zemvoQuickMain::mainWindow()->findChild<QObject *>(QStringLiteral("boxLayer"));
    QVERIFY(layer);
    const auto boxTitle = [layer] {
        const QJSValue box = layer->property("current").value<QJSValue>();
        return box.isObject() ? box.property(QStringLiteral("title")).toString() : QString();
    };

    m_quick->slotHyperlinkActivated(link);
    QCOMPARE(handler.opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(handler.opened.first(), QUrl(link, QUrl::TolerantMode));
    QCOMPARE(boxTitle(), asks ? QStringLiteral("Open Link") : QString());
    if (asks) {
        QVERIFY(QMetaObject::invokeMethod(layer, "answer", Q_ARG(QVariant, 0))); // Cancel
        QVERIFY(handler.opened.isEmpty());
        m_quick->slotHyperlinkActivated(link);
        QVERIFY(QMetaObject::invokeMethod(layer, "answerReturn")); // Open
        QCOMPARE(handler.opened, QList<QUrl>{QUrl(link)});
    }
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestZemvoQuickMain::deletionClearsTheWindowPointer()
{
    QPointer<QQuickWindow> window = zemvoQuickMain::mainWindow();
    delete m_quick;
    m_quick = nullptr;
    QVERIFY(!zemvoQuickMain::mainWindow());
    QVERIFY(window.isNull());
}

QTEST_MAIN(TestZemvoQuickMain)
#include "tst_zemvoQuickMain.moc"
