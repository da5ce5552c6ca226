/*
 * Checks on live QML engines which addresses LocalUrlInterceptor lets pass and what becomes of the
 * others. A table puts single URLs to allows(), two tests go through intercept() and
 * allowFolder(), and the last builds Text items and watches TCP listeners on this machine for
 * connections. Every test makes its own engines and installs the interceptor itself, so the tests
 * share no engine and can run alone. The helper functions supply Qt's QML folder, a Text item and
 * a text with two image links.
 */
#include "LocalUrlInterceptor.h"

#include <QDir>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

// The engine's URL interceptor: which URLs it lets through, and that a text
// holding remote images makes a guarded engine fetch nothing while an
// unguarded one does.
class TestLocalUrlInterceptor : public QObject
{
    Q_OBJECT

private slots:
    void allowsOnlyTheProgramsOwn_data();
    void allowsOnlyTheProgramsOwn();
    void refusedUrlsBecomeEmpty();
    void aWindowLoadedFromFilesBringsItsFolder();
    void remoteImagesInTextAreNotFetched_data();
    void remoteImagesInTextAreNotFetched();
};

namespace {

QString qtQml()
{
    // cleanPath() drops a trailing slash, so the rows can append "/QtQuick" for a path inside the
    // folder or "-evil" for a neighbour of it.
    return QDir::cleanPath(QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath));
}

// One text item of the given format over `text`, in `engine`.
QObject *textItem(QQmlEngine *engine, const QString &format, const QString &text)
{
    QQmlComponent component(engine);
    // Quotes in the text are escaped to fit the QML string literal: src="x" is written as
    // src=\"x\". The document gets a qrc address, which the interceptor allows, so only the images
    // are in question.
    component.setData(QStringLiteral("import QtQuick 2.15\nText { textFormat: Text.%1; text: %2 }\n")
                          .arg(format, QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                                           QLatin1Char('"'))
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/test.qml")));
    // The caller owns the item, and gets null if the QML did not compile.
    QObject *item = component.create();
    if (!item)
        qWarning() << component.errorString();
    return item;
}

QString images(quint16 port)
{
    return QStringLiteral("Room <img src=\"http://127.0.0.1:%1/room.png\"> and <img src=\"http://127.0.0.1:%1/p.png?who=me\">")
        .arg(port);
}

} // namespace

void TestLocalUrlInterceptor::allowsOnlyTheProgramsOwn_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("resources") << "qrc:/main.qml" << true;
    QTest::newRow("resources, three slashes") << "qrc:///images/generic_avatar_positive.svg" << true;
    QTest::newRow("icon provider") << "image://standardiconprovider/ic_send:#000000:2" << true;
    QTest::newRow("picture store") << "image://imageserver/profile?1" << true;
    QTest::newRow("image without provider") << "image:x" << false;
    QTest::newRow("Qt's QML modules") << QUrl::fromLocalFile(qtQml() + "/QtQuick/Controls.2/Label.qml").toString()
                                      << true;
    // Allowed only because the test adds the relative import path "qml", which stands for that
    // folder under the current directory.
    QTest::newRow("an import path") << QUrl::fromLocalFile(QDir::currentPath() + "/qml/x/qmldir").toString() << true;
    // The text begins with Qt's folder but the path ends outside it, so the dots have to be
    // resolved before comparing.
    QTest::newRow("out of Qt's modules by ..")
        << "file://" + qtQml() + "/QtQuick/../../../../../../etc/passwd" << false;
    // Shares the leading characters of Qt's folder; a match must end at a folder boundary.
    QTest::newRow("a folder named like Qt's") << QUrl::fromLocalFile(qtQml() + "-evil/x.qml").toString() << false;
    QTest::newRow("any other file") << "file:///etc/passwd" << false;
    // The path alone would pass; the host name is what rules it out.
    QTest::newRow("a file on another host") << "file://fileserver" + qtQml() + "/QtQuick/qmldir" << false;
    QTest::newRow("http") << "http://127.0.0.1:8080/x.png" << false;
    QTest::newRow("https") << "https://example.org/track.png?user=ana" << false;
    QTest::newRow("upper-case scheme") << "HTTP://example.org/x.png" << false;
    QTest::newRow("ftp") << "ftp://example.org/x.png" << false;
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
    QTest::newRow("relative") << "x.png" << false;
}

void TestLocalUrlInterceptor::allowsOnlyTheProgramsOwn()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qml"));
    LocalUrlInterceptor *interceptor = LocalUrlInterceptor::install(&engine);
    QCOMPARE(engine.urlInterceptor(), interceptor);
    QCOMPARE(interceptor->allows(QUrl(url)), allowed);
}

void TestLocalUrlInterceptor::refusedUrlsBecomeEmpty()
{
    QQmlEngine engine;
    LocalUrlInterceptor *interceptor = LocalUrlInterceptor::install(&engine);
    // This is a check too: the test fails if the warning does not come. The expected text shows
    // that user, password, query and fragment are left out of the log.
    QTest::ignoreMessage(QtWarningMsg, "refused a URL outside the program: https://example.org/x.png");
    QCOMPARE(interceptor->intercept(QUrl(QStringLiteral("https://ana:pw@example.org/x.png?user=ana#f")),
                                    QQmlAbstractUrlInterceptor::UrlString),
             QUrl());
    const QUrl own(QStringLiteral("qrc:/main.qml"));
    QCOMPARE(interceptor->intercept(own, QQmlAbstractUrlInterceptor::QmlFile), own);
}

void TestLocalUrlInterceptor::aWindowLoadedFromFilesBringsItsFolder()
{
    QQmlEngine engine;
    LocalUrlInterceptor *interceptor = LocalUrlInterceptor::install(&engine);
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/srv/zemvo/qml/main.qml"));
    // Refused at first, so the later success can only come from allowFolder().
    QVERIFY(!interceptor->allows(file));
    interceptor->allowFolder(QStringLiteral("/srv/zemvo/qml"));
    QVERIFY(interceptor->allows(file));
    QVERIFY(!interceptor->allows(QUrl::fromLocalFile(QStringLiteral("/srv/zemvo/qmlx/main.qml"))));
}

void TestLocalUrlInterceptor::remoteImagesInTextAreNotFetched_data()
{
    QTest::addColumn<QString>("format");
    // AutoText shows a text with tags as styled text.
    QTest::newRow("auto") << "AutoText";
    QTest::newRow("styled") << "StyledText";
    QTest::newRow("rich") << "RichText";
}

// Against a listener of the test's own: the guarded engine's text is made
// first, then an unguarded engine's; once the second has knocked, the first
// would have as well.
void TestLocalUrlInterceptor::remoteImagesInTextAreNotFetched()
{
    QFETCH(QString, format);
    // The spies count bare connections, so neither listener has to answer a request.
    QTcpServer guarded, control;
    QVERIFY(guarded.listen(QHostAddress::LocalHost));
    QVERIFY(control.listen(QHostAddress::LocalHost));
    QSignalSpy guardedKnocks(&guarded, &QTcpServer::newConnection);
    QSignalSpy controlKnocks(&control, &QTcpServer::newConnection);

    // Declared before the item, so the item is destroyed while its engine still exists.
    QQmlEngine engine;
    LocalUrlInterceptor::install(&engine);
    QScopedPointer<QObject> shown(textItem(&engine, format, images(guarded.serverPort())));
    QVERIFY(shown);
    QQmlEngine unguarded;
    QScopedPointer<QObject> fetched(textItem(&unguarded, format, images(control.serverPort())));
    QVERIFY(fetched);

    // Shows that this format does fetch images when nothing holds it back; without that, a count
    // of zero below would prove nothing. The 20 seconds are only an upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(controlKnocks.count() > 0, 20000);
    // Delivers connections already waiting at the guarded listener before they are counted.
    QCoreApplication::processEvents();
    QCOMPARE(guardedKnocks.count(), 0);
}

QTEST_MAIN(TestLocalUrlInterceptor)
#include "tst_LocalUrlInterceptor.moc"
