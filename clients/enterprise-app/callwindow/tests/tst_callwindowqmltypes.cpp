// The call window's QML registrations: the enums QML reads, the types it may
// not create, and the views it may.

#include "CallWindowQmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

// Feeds small QML documents to one shared engine and checks what the registrations let them do:
// read enum values, be refused an enum-only type, create a view and reach a window's members. Each
// document goes through create(), which hands back the root object, or null together with the
// error text. The types are registered once in initTestCase(), which Qt Test runs ahead of the
// tests, so the imports can resolve in whichever test runs first.
class tst_CallWindowQmlTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void enumsReachQml_data();
    void enumsReachQml();
    void enumOnlyTypesAreNotCreatable();
    void viewsAreCreatable();
    void windowReachesItsActivation();

private:
    std::unique_ptr<QObject> create(const QByteArray &qml, QString *error = nullptr);
    QQmlEngine engine;
};

void tst_CallWindowQmlTypes::initTestCase()
{
    registerCallWindowQmlTypes();
}

std::unique_ptr<QObject> tst_CallWindowQmlTypes::create(const QByteArray &qml, QString *error)
{
    QQmlComponent component(&engine);
    // The text is compiled within this call, so create() can follow without waiting for a status.
    // The URL names no real file; it only labels error messages and anchors relative paths.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    std::unique_ptr<QObject> object(component.create());
    // Read after create(), so that errors from creation are included as well as those from
    // compiling.
    if (error)
        *error = component.errorString();
    return object;
}

void tst_CallWindowQmlTypes::enumsReachQml_data()
{
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<int>("value");
    QTest::newRow("share state") << QByteArray("CallParticipantsModel.SelfScreenShare") << 1;
    QTest::newRow("congestion") << QByteArray("CallParticipantsModelItem.ThisDeviceCongestion") << 2;
    QTest::newRow("view mode") << QByteArray("SortedCallParticipantsModel.Hero") << 1;
    QTest::newRow("user action") << QByteArray("InCallNotificationMgr.Button2") << 3;
}

void tst_CallWindowQmlTypes::enumsReachQml()
{
    QFETCH(QByteArray, expression);
    QFETCH(int, value);
    QString error;
    auto object = create("import QtQml 2.15\nimport zemvoapp.interfaces 1.0\nQtObject { property int v: " + expression
                             + " }",
                         &error);
    QVERIFY2(object, qPrintable(error));
    // An enum name unknown to QML leaves v at its default 0 while the object is still created. The
    // rows therefore expect nonzero values.
    QCOMPARE(object->property("v").toInt(), value);
}

void tst_CallWindowQmlTypes::enumOnlyTypesAreNotCreatable()
{
    QString error;
    auto object = create("import QtQml 2.15\nimport zemvoapp.interfaces 1.0\nCallParticipantsModel {}", &error);
    QVERIFY(!object);
    // A failed import would also give a null object; the text proves that the refusal came from
    // the registration.
    QVERIFY2(error.contains(QStringLiteral("Not creatable as it is an enum type")), qPrintable(error));
}

void tst_CallWindowQmlTypes::viewsAreCreatable()
{
    QString error;
    auto object = create("import QtQml 2.15\nimport zemvoapp.models 1.0\n"
                         "SortedCallParticipantsModel { viewMode: SortedCallParticipantsModel.SelfUser }",
                         &error);
    QVERIFY2(object, qPrintable(error));
    QCOMPARE(object->property("viewMode").toInt(), 2);
}

// The call window raises and activates itself and checks its visibility.
void tst_CallWindowQmlTypes::windowReachesItsActivation()
{
    QString error;
    auto object = create("import QtQml 2.15\nimport zemvoapp.widgets 1.0\n"
                         "FullScreenableWindow { property bool reaches: typeof requestActivate === 'function'"
                         " && typeof visibility === 'number' }",
                         &error);
    QVERIFY2(object, qPrintable(error));
    QVERIFY(object->property("reaches").toBool());
}

QTEST_MAIN(tst_CallWindowQmlTypes)
#include "tst_callwindowqmltypes.moc"
