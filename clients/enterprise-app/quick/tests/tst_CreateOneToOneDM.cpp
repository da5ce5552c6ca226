// A bot button that opens a direct conversation, over a real SQLCipher
// store and the conversation list: the user known here or found by the
// server, the account check on both roads, the draft it prepares (once),
// the status answer of an older click, and the notices.
#include "ConvoListTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
#include "CreateOneToOneDM.h"
#include "ZemvoException.h"

#include "ZemvoGetUserStatusContext.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

using namespace ZemvoCore;

namespace {

// The one-to-one manager as the creator reaches it: a conversation with
// the member is made in the store (or found) and announced.
class OneToOneMgr : public QObject
{
    Q_OBJECT
public:
    QStringList created;
signals:
    void oneToOneCreated(QString vGroupID);
public slots:
    void createOneToOne(QString member, int ttl, int bor)
    {
        created << QStringLiteral("%1 %2 %3").arg(member).arg(ttl).arg(bor);
        const QString id = QStringLiteral("dm-") + member;
        if (!getConvoWithVGroupID(id)) {
            ZemvoConvo *convo = ConvoListTest::oneToOne(id, getUserWithUserID(member));
            convo->destructTime = ttl;
            convo->bor = bor;
        }
        QTimer::singleShot(0, this, [this, id] { emit oneToOneCreated(id); });
    }
};

// The server check of a user name: it answers as the test tells it.
class UsernameValidator : public QObject
{
    Q_OBJECT
public:
    QStringList checked;
signals:
    void userAdded(ZemvoCore::ZemvoUser *user);
    void userNotFound(QString username);
public slots:
    void checkUser(QString name) { checked << name; }
};

} // namespace

class tst_CreateOneToOneDM : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void missingPartsStopTheCreator_data();
    void missingPartsStopTheCreator();
    void knownUserOpensWithTheDraftOnce();
    void knownUserOfAnotherAccountIsRefused();
    void serverFoundUserNeedsItsStatus();
    void olderClickAnswersAreIgnored();
    void failuresAreNoticed();
    void convoCreatedElsewhereOpensUntouched();

private:
    QString openVGroupID() const { return m_controller->vgroupID(); }
    QString draftText() const { return DString::toString(m_controller->getDraftMessage(), 0); }

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ActiveConvoController> m_controller;
    std::unique_ptr<ConvoModelMgr> m_manager;
    std::unique_ptr<OneToOneMgr> m_oneToOne;
    QPointer<UsernameValidator> m_validator;
    QList<ZemvoGetUserStatusContext *> m_queued;
    std::unique_ptr<CreateOneToOneDM> m_creator;
    QStringList m_notices; // "severity|title|text"
};

void tst_CreateOneToOneDM::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    QVERIFY(m_carl && m_dana);
    m_carl->serverIDHash = QStringLiteral("hash-carl");
    m_dana->serverIDHash = QStringLiteral("hash-dana");
    // The signed-in user's own status is fresh: a status request carries
    // only the users it was made for.
    QVERIFY(ZemvoCore::getSelfUser());
    ZemvoCore::getSelfUser()->profileRefreshTime = ConvoTest::clockNow.load();
}

void tst_CreateOneToOneDM::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_controller = std::make_unique<ActiveConvoController>();
    m_manager = std::make_unique<ConvoModelMgr>(m_store.settings.get());
    m_manager->setRootContext(m_engine->rootContext());
    m_manager->setupModels(m_controller.get());
    m_manager->attachConvos(&ZemvoConvoList::instance());
    m_controller->setConvoModelMgr(m_manager.get());
    m_controller->setSettings(m_store.settings.get());
    m_oneToOne = std::make_unique<OneToOneMgr>();
    m_validator = new UsernameValidator;
    m_queued.clear();
    m_creator = std::make_unique<CreateOneToOneDM>(m_controller.get(), m_oneToOne.get(), m_validator, nullptr,
                                                   [this](ZemvoRequestContext *context) {
                                                       m_queued << static_cast<ZemvoGetUserStatusContext *>(context);
                                                       return true;
                                                   });
    m_notices.clear();
    connect(m_creator.get(), &CreateOneToOneDM::notifyDesktop, this,
            [this](QtMsgType severity, const QString &msg, const QString &title, const QString &) {
                m_notices << QStringLiteral("%1|%2|%3").arg(int(severity)).arg(title, msg);
            });
}

void tst_CreateOneToOneDM::cleanup()
{
    m_creator.reset();
    qDeleteAll(m_queued);
    m_queued.clear();
    m_oneToOne.reset();
    m_manager->detachConvos();
    m_manager.reset();
    m_controller.reset();
    m_engine.reset();
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
}

void tst_CreateOneToOneDM::cleanupTestCase()
{
    m_store.close();
}

void tst_CreateOneToOneDM::missingPartsStopTheCreator_data()
{
    QTest::addColumn<bool>("controller");
    QTest::addColumn<bool>("validator");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<QString>("message");
    QTest::newRow("controller") << false << true << true
                                << "ERROR: Cannot instantiate CreateOneToOneDM(): convoActivator is null";
    QTest::newRow("validator") << true << false << true
                               << "ERROR: Unable to allocate memory for UsernameValidatorHelper";
    QTest::newRow("manager") << true << true << false << "ERROR: No convo manager available";
}

void tst_CreateOneToOneDM::missingPartsStopTheCreator()
{
    QFETCH(bool, controller);
    QFETCH(bool, validator);
    QFETCH(bool, manager);
    QObject validatorObject;
    try {
        CreateOneToOneDM creator(controller ? m_controller.get() : nullptr, manager ? m_oneToOne.get() : nullptr,
                                 validator ? &validatorObject : nullptr);
        QFAIL("no exception");
    } catch (const ZemvoException &error) {
        QCOMPARE(error.code(), -1);
        QTEST(error.message(), "message");
    }
}

// A user known here is created at once, without the server; its draft
// gets the button's text after what the user had typed, and only once:
// the same conversation announced again later is left alone.
void tst_CreateOneToOneDM::knownUserOpensWithTheDraftOnce()
{
    ConvoListTest::oneToOne(QStringLiteral("dm-carl"), m_carl);
    QVERIFY(m_controller->activateConvo(QStringLiteral("dm-carl")));
    m_controller->setDraftMessage(QStringLiteral("hello"));
    m_controller->activateLandingPage();

    m_creator->create1To1ViaButton(QStringLiteral("carl"), QStringLiteral("hash-carl"), 600, 30, QStringLiteral("hi"));
    QCOMPARE(m_validator->checked, QStringList());
    QCOMPARE(m_oneToOne->created, QStringList{QStringLiteral("carl 600 30")});
    QTRY_COMPARE(openVGroupID(), QStringLiteral("dm-carl"));
    QCOMPARE(draftText(), QStringLiteral("hello hi"));
    QCOMPARE(m_creator->requestId(), 0);

    m_controller->activateLandingPage();
    emit m_oneToOne->oneToOneCreated(QStringLiteral("dm-carl"));
    QCOMPARE(openVGroupID(), QStringLiteral("dm-carl"));
    QCOMPARE(draftText(), QStringLiteral("hello hi"));
    QCOMPARE(m_notices.size(), 0);
}

// The name is known here but the button names another account: nothing
// is created or opened.
void tst_CreateOneToOneDM::knownUserOfAnotherAccountIsRefused()
{
    m_creator->create1To1ViaButton(QStringLiteral("carl"), QStringLiteral("hash-someone-else"), 600, 0,
                                   QStringLiteral("pay here"));
    QCOMPARE(m_oneToOne->created, QStringList());
    QCOMPARE(m_creator->requestId(), 0);
    QTest::qWait(20);
    QCOMPARE(openVGroupID(), QString());
    QCOMPARE(m_notices.size(), 0);
}

// A name only the server knows (an alias of dana) is checked against the button's account, and
// its status is asked for before the conversation is created.
void tst_CreateOneToOneDM::serverFoundUserNeedsItsStatus()
{
    m_creator->create1To1ViaButton(QStringLiteral("dray"), QStringLiteral("hash-dana"), 3600, 0, QStringLiteral("hi"));
    QCOMPARE(m_validator->checked, QStringList{QStringLiteral("dray")});
    emit m_validator->userAdded(m_dana);
    QCOMPARE(m_queued.size(), 1);
    QCOMPARE(m_queued.first()->users, QList<ZemvoUser *>{m_dana});
    QCOMPARE(m_queued.first()->requestId, m_creator->requestId());
    QCOMPARE(m_oneToOne->created, QStringList());

    emit m_queued.first()->signalRequestCompleted(m_queued.first());
    m_queued.clear(); // released by the creator
    QCOMPARE(m_oneToOne->created, QStringList{QStringLiteral("dana 3600 0")});
    QTRY_COMPARE(openVGroupID(), QStringLiteral("dm-dana"));
    QCOMPARE(draftText(), QStringLiteral("hi"));
}

void tst_CreateOneToOneDM::olderClickAnswersAreIgnored()
{
    m_creator->create1To1ViaButton(QStringLiteral("dray"), QStringLiteral("hash-dana"), 60, 0, QStringLiteral("one"));
    emit m_validator->userAdded(m_dana);
    m_creator->create1To1ViaButton(QStringLiteral("dray"), QStringLiteral("hash-dana"), 120, 0, QStringLiteral("two"));
    emit m_validator->userAdded(m_dana);
    QCOMPARE(m_queued.size(), 2);
    ZemvoGetUserStatusContext *older = m_queued.takeFirst();
    older->result = 0; // even a failed answer of the older click cancels nothing
    emit older->signalRequestCompleted(older);
    QCOMPARE(m_oneToOne->created, QStringList());
    QVERIFY(m_creator->requestId() != 0);
    QCOMPARE(m_notices.size(), 0);

    ZemvoGetUserStatusContext *newer = m_queued.takeFirst();
    emit newer->signalRequestCompleted(newer);
    QCOMPARE(m_oneToOne->created, QStringList{QStringLiteral("dana 120 0")});
    QTRY_COMPARE(draftText(), QStringLiteral("two"));
}

void tst_CreateOneToOneDM::failuresAreNoticed()
{
    const auto lastNotice = [this] {
        return m_notices.isEmpty() ? QString() : m_notices.takeLast();
    };
    const auto warning = [](const QString &text) {
        return QStringLiteral("%1|Create Direct Message Error|%2").arg(int(QtWarningMsg)).arg(text);
    };
    m_creator->create1To1ViaButton(QStringLiteral("nobody"), QStringLiteral("hash-x"), 60, 0, QStringLiteral("hi"));
    emit m_validator->userNotFound(QStringLiteral("nobody"));
    QCOMPARE(lastNotice(), warning(QStringLiteral("Unable to send a direct message to nobody. User not found")));
    QCOMPARE(m_creator->requestId(), 0);

    m_creator->create1To1ViaButton(QStringLiteral("dray"), QStringLiteral("hash-dana"), 60, 0, QStringLiteral("hi"));
    emit m_validator->userAdded(nullptr);
    QCOMPARE(lastNotice(), warning(QStringLiteral("Unable to create a direct message at this time")));
    QVERIFY(m_creator->requestId() != 0); // kept: the server may still answer

    emit m_validator->userAdded(m_dana);
    ZemvoGetUserStatusContext *status = m_queued.takeFirst();
    status->apiStatus = 7;
    emit status->signalRequestCompleted(status);
    QCOMPARE(lastNotice(), warning(QStringLiteral("Unable to create a direct message at this time")));
    QCOMPARE(m_creator->requestId(), 0);
    QCOMPARE(m_oneToOne->created, QStringList());

    // The server found the name, but for another account: silently dropped.
    m_creator->create1To1ViaButton(QStringLiteral("dray"), QStringLiteral("hash-carl"), 60, 0, QStringLiteral("hi"));
    emit m_validator->userAdded(m_dana);
    QCOMPARE(m_queued.size(), 0);
    QCOMPARE(m_creator->requestId(), 0);
    QCOMPARE(m_notices.size(), 0);
}

// While a request waits, a conversation another flow created opens but
// gets none of the button's text.
void tst_CreateOneToOneDM::convoCreatedElsewhereOpensUntouched()
{
    m_creator->create1To1ViaButton(QStringLiteral("dray"), QStringLiteral("hash-dana"), 60, 0, QStringLiteral("hi"));
    ConvoListTest::oneToOne(QStringLiteral("elsewhere-carl"), m_carl);
    QTRY_VERIFY(m_manager->findByVGroupId(QStringLiteral("elsewhere-carl")));
    emit m_oneToOne->oneToOneCreated(QStringLiteral("elsewhere-carl"));
    QCOMPARE(openVGroupID(), QStringLiteral("elsewhere-carl"));
    QCOMPARE(draftText(), QString());
    QVERIFY(m_creator->requestId() != 0);
}

QTEST_MAIN(tst_CreateOneToOneDM)
#include "tst_CreateOneToOneDM.moc"
