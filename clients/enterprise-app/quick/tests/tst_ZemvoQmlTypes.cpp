/*
 * Compiles small QML documents against the registered types and checks the object, error or number
 * that comes out. One engine serves the whole run: the types are registered once at the start,
 * then the data rows supply an import and a type or value that are pasted into QML text and built
 * by a shared helper. The last two tests leave QML text aside: one looks up the image provider on
 * that same engine, the other sends a DString through a QVariant and a queued call.
 */
#include "ZemvoQmlTypes.h"

#include "DString.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

// What QML sees of the registered types: creatable ones build, uncreatable
// ones fail with their reason text, enumerations read as numbers.
class TestZemvoQmlTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uncreatableTypesGiveTheirReason_data();
    void uncreatableTypesGiveTheirReason();
    void creatableTypes_data();
    void creatableTypes();
    void enumerationValues_data();
    void enumerationValues();
    void iconProviderIsInstalled();
    void dStringPassesQueuedSignalsAndVariants();

private:
    // Returns null when the text does not compile or the type refuses creation. The errors are
    // copied out because the component that holds them ends with this call; the object outlives it
    // and belongs to the caller.
    QObject *create(const QByteArray &qml, QList<QQmlError> *errors = nullptr)
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl("qrc:/test.qml"));
        QObject *object = component.create();
        if (errors)
            *errors = component.errors();
        return object;
    }

    QQmlEngine m_engine;
};

void TestZemvoQmlTypes::initTestCase()
{
    // Both registrations come before any test compiles QML, since an import of an unregistered
    // module is itself an error.
    ZemvoQmlTypes::registerStartupTypes();
    ZemvoQmlTypes::registerTypes(&m_engine);
}

void TestZemvoQmlTypes::uncreatableTypesGiveTheirReason_data()
{
    QTest::addColumn<QByteArray>("import");
    QTest::addColumn<QByteArray>("type");
    // Compared with the whole error description, not a part of it, so a reworded reason in the
    // registration fails the row.
    QTest::addColumn<QString>("reason");
    QTest::newRow("EnvironmentMgr") << QByteArray("zemvoapp.interfaces") << QByteArray("EnvironmentMgr")
                                    << "This type is not instantiable";
    QTest::newRow("AbstractItemModel") << QByteArray("test") << QByteArray("AbstractItemModel")
                                       << "Attempted to create AbstractItemModel";
    QTest::newRow("MessageModel") << QByteArray("zemvoapp.interfaces") << QByteArray("MessageModel")
                                  << "This type is not instantiable";
    QTest::newRow("MessageItem") << QByteArray("zemvoapp.interfaces") << QByteArray("MessageItem")
                                 << "Not creatable as it is an enum type";
    QTest::newRow("ZemvoReactionItem") << QByteArray("zemvoapp.interfaces") << QByteArray("ZemvoReactionItem")
                                       << "Not creatable as it is an enum type";
    QTest::newRow("ConvoModelMgr") << QByteArray("zemvoapp.interfaces") << QByteArray("ConvoModelMgr")
                                   << "Not creatable as it is an enum type";
    QTest::newRow("CallParticipantsModel") << QByteArray("zemvoapp.interfaces") << QByteArray("CallParticipantsModel")
                                           << "Not creatable as it is an enum type";
}

void TestZemvoQmlTypes::uncreatableTypesGiveTheirReason()
{
    QFETCH(QByteArray, import);
    QFETCH(QByteArray, type);
    QFETCH(QString, reason);
    QList<QQmlError> errors;
    // The MessageModel row, for example, becomes the two imports, QtQml 2.15 and
    // zemvoapp.interfaces 1.0, followed by MessageModel {}.
    QObject *object = create("import QtQml 2.15\nimport " + import + " 1.0\n" + type + " {}\n", &errors);
    QVERIFY(!object);
    // Exactly one error is expected, so the reason cannot hide among others such as a failed
    // import.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().description(), reason);
}

void TestZemvoQmlTypes::creatableTypes_data()
{
    QTest::addColumn<QByteArray>("import");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("ZemvoLoginMode") << QByteArray("ZemvoLoginMode") << QByteArray("ZemvoLoginMode");
    QTest::newRow("ZemvoUserStatusAction") << QByteArray("ZemvoUserStatusAction") << QByteArray("ZemvoUserStatusAction");
    QTest::newRow("TransientItem") << QByteArray("zemvoapp.widgets") << QByteArray("TransientItem");
    QTest::newRow("ScrollRectangle") << QByteArray("zemvoapp.widgets") << QByteArray("ScrollRectangle");
    QTest::newRow("SwitchState") << QByteArray("zemvoapp.widgets") << QByteArray("SwitchState");
    QTest::newRow("QSortFilterProxyModel") << QByteArray("zemvoapp.interfaces") << QByteArray("QSortFilterProxyModel");
}

void TestZemvoQmlTypes::creatableTypes()
{
    QFETCH(QByteArray, import);
    QFETCH(QByteArray, type);
    QList<QQmlError> errors;
    QScopedPointer<QObject> object(create("import " + import + " 1.0\n" + type + " {}\n", &errors));
    // After a success the error list is empty; value(0) then gives a default QQmlError, where
    // first() needs a non-empty list.
    QVERIFY2(object, qPrintable(errors.value(0).toString()));
}

void TestZemvoQmlTypes::enumerationValues_data()
{
    QTest::addColumn<QByteArray>("import");
    QTest::addColumn<QByteArray>("value");
    // These rows pin the numbers themselves, so renumbering an enumeration fails here even if its
    // names stay the same.
    QTest::addColumn<int>("expected");
    QTest::newRow("LOGIN_NATIVE") << QByteArray("ZemvoLoginMode") << QByteArray("ZemvoLoginMode.LOGIN_NATIVE") << 0;
    QTest::newRow("LOGIN_SSO_EXPIRED") << QByteArray("ZemvoLoginMode") << QByteArray("ZemvoLoginMode.LOGIN_SSO_EXPIRED")
                                       << 2;
    QTest::newRow("LOGIN_AUTH_TOKEN_MISMATCH")
        << QByteArray("ZemvoLoginMode") << QByteArray("ZemvoLoginMode.LOGIN_AUTH_TOKEN_MISMATCH") << 6;
    QTest::newRow("USER_NETWORK_CHANGE") << QByteArray("ZemvoUserStatusAction")
                                         << QByteArray("ZemvoUserStatusAction.USER_NETWORK_CHANGE") << 2;
    QTest::newRow("ConvoModelMgr.Some") << QByteArray("zemvoapp.interfaces") << QByteArray("ConvoModelMgr.Some") << 1;
    QTest::newRow("ConvoItem.DMBotHeading") << QByteArray("zemvoapp.interfaces") << QByteArray("ConvoItem.DMBotHeading")
                                            << 24;
    QTest::newRow("MessageItem.DecryptionError")
        << QByteArray("zemvoapp.interfaces") << QByteArray("MessageItem.DecryptionError") << 8;
}

void TestZemvoQmlTypes::enumerationValues()
{
    QFETCH(QByteArray, import);
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    QList<QQmlError> errors;
    // The value is pasted in as the binding of an int property, such as v:
    // ZemvoLoginMode.LOGIN_NATIVE, which lets C++ read the result back by the property's name.
    QScopedPointer<QObject> object(
        create("import QtQml 2.15\nimport " + import + " 1.0\nQtObject { property int v: " + value + " }\n", &errors));
    QVERIFY2(object, qPrintable(errors.value(0).toString()));
    QCOMPARE(object->property("v").toInt(), expected);
}

void TestZemvoQmlTypes::iconProviderIsInstalled()
{
    // The test adds no provider itself, so this one must come from the registration calls in
    // initTestCase().
    QVERIFY(m_engine.imageProvider("standardiconprovider"));
}

namespace {
// The queued call finds take() by name through the meta-object, so the class needs Q_OBJECT and
// take() must stay a slot or otherwise invokable.
class DStringReceiver : public QObject
{
    Q_OBJECT
public:
    DString received;
public slots:
    void take(const DString &text) { received = text; }
};
} // namespace

void TestZemvoQmlTypes::dStringPassesQueuedSignalsAndVariants()
{
    // A queued call stores a copy of its argument by meta-type, so DString has to be known under
    // this very name before the call below.
    QVERIFY(QMetaType::type("DString") != QMetaType::UnknownType);
    const DString text = DString::joined(DString::fromPlainText("hi "), DString::fromMention("Ana", "a1", 3, 7));
    QCOMPARE(QVariant::fromValue(text).value<DString>(), text);
    DStringReceiver receiver;
    // Queued even though the receiver lives in this thread: a true result means the call was
    // posted, not that take() has run.
    QVERIFY(QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection, Q_ARG(DString, text)));
    // Runs the event loop until the posted call arrives; a plain QCOMPARE here would still see the
    // empty received.
    QTRY_COMPARE(receiver.received, text);
}

QTEST_MAIN(TestZemvoQmlTypes)
#include "tst_ZemvoQmlTypes.moc"
