// Actions on single messages through the front controller, over a real
// SQLCipher store and conversation list, with real message subscribers of
// conversation control whose sends are kept: stars and deletes routed by
// conversation kind, what happens offline or without a manager, jumps to a
// stored message, bot buttons and the sign-in web view. The window is a
// small QML file that records what the controller asks of it.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "MessageModel.h"
#include "ZemvoDatabaseCacheMessages.h"
#include "zemvoQuickMain.h"

#include "ZemvoMessageMetadata.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMsgSubscriber.h"
#include "ZemvoSendContext.h"
#include "ZemvoUser.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;

namespace {

const char *const kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    property var boxes: []
    property var calls: []
    function showMessageBox(msg, title, buttons, callback, forceDialog) { boxes.push(title + ": " + msg) }
    function gotoMsgId(msgId) { calls.push("gotoMsgId " + msgId) }
    function gotoHistoryMsgId(msgId) { calls.push("gotoHistoryMsgId " + msgId) }
    function showWebViewScreen(url, redirect) { calls.push("web " + url + " " + redirect) }
}
)";

// Conversation control's manager of one kind: the base's star, delete and
// recall with its sends kept.
class Manager : public ZemvoMsgSubscriber, public ZemvoMessageSender
{
public:
    Manager() { setMessageSender(this); }
    bool handlesMessageType(int, int, bool) override { return false; }
    bool processControlMessage(ZemvoMessage *) override { return true; }
    bool sendControlMessage(ZemvoSendContext *context) override
    {
        sent.append(context);
        return true;
    }
    ~Manager() override { qDeleteAll(sent); }
    QList<ZemvoSendContext *> sent;
};

// The application controller as the front controller reaches it.
class MainController : public QObject
{
    Q_OBJECT
public:
    QStringList started;
public slots:
    void slotMessageStart(QString text, ZemvoCore::ZemvoConvo *convo, ZemvoMessageMetadata)
    {
        started << convo->vGroupID + QLatin1Char(' ') + text;
    }
};

} // namespace

class tst_ZemvoQuickMainActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void starGoesThroughTheManagerOfItsKind_data();
    void starGoesThroughTheManagerOfItsKind();
    void starThatCannotGoStopsTheSpinner_data();
    void starThatCannotGoStopsTheSpinner();
    void deleteAndRecall();
    void jumpsPageTheMessagesInFirst();
    void botButtonsSendTheirName();
    void signInPageOpensInTheWebView();

private:
    QStringList windowList(const char *name) const
    {
        return zemvoQuickMain::mainWindow()->property(name).toStringList();
    }
    ZemvoSendContext *onlySend(Manager &manager);

    ConvoListTest::Store m_store;
    QTemporaryDir m_dir;
    ZemvoUser *m_carl = nullptr;
    ZemvoUser *m_dana = nullptr;
    std::unique_ptr<DashboardData> m_dashboard;
    std::unique_ptr<MainController> m_mainController;
    std::unique_ptr<zemvoQuickMain> m_quick;
    std::unique_ptr<Manager> m_roomMgr;
    std::unique_ptr<Manager> m_oneToOneMgr;
    bool m_withManagers = true;
};

void tst_ZemvoQuickMainActions::initTestCase()
{
    QVERIFY(m_store.open(QStringLiteral("ann")));
    m_carl = ConvoTest::user(QStringLiteral("carl"));
    m_dana = ConvoTest::user(QStringLiteral("dana"));
    QVERIFY(m_carl && m_dana);
    QFile window(m_dir.filePath(QStringLiteral("window.qml")));
    QVERIFY(window.open(QIODevice::WriteOnly));
    window.write(kWindow);
}

void tst_ZemvoQuickMainActions::init()
{
    m_dashboard = std::make_unique<DashboardData>();
    m_mainController = std::make_unique<MainController>();
    m_quick = std::make_unique<zemvoQuickMain>(m_mainController.get(), m_store.settings.get(), m_dashboard.get());
    QVERIFY(m_quick->loadMainWindow(false, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("window.qml"))), {}));
    m_quick->convoModelMgr()->attachConvos(&ZemvoConvoList::instance());
    m_roomMgr = std::make_unique<Manager>();
    m_oneToOneMgr = std::make_unique<Manager>();
    m_withManagers = true;
    m_quick->setMessageManagers([this](zemvoQuickMain::MessageManager kind) -> ZemvoMsgSubscriber * {
        if (!m_withManagers)
            return nullptr;
        return kind == zemvoQuickMain::MessageManager::SecureRoom ? m_roomMgr.get() : m_oneToOneMgr.get();
    });
    m_dashboard->setIsServerConnected(true);
}

void tst_ZemvoQuickMainActions::cleanup()
{
    m_quick->convoModelMgr()->detachConvos();
    m_quick.reset();
    m_roomMgr.reset();
    m_oneToOneMgr.reset();
    m_mainController.reset();
    m_dashboard.reset();
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
}

void tst_ZemvoQuickMainActions::cleanupTestCase()
{
    m_store.close();
}

ZemvoSendContext *tst_ZemvoQuickMainActions::onlySend(Manager &manager)
{
    return manager.sent.size() == 1 ? manager.sent.first() : nullptr;
}

void tst_ZemvoQuickMainActions::starGoesThroughTheManagerOfItsKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("viaRoomManager");
    QTest::newRow("room") << int(ZemvoConvo::Room) << true;
    QTest::newRow("group") << int(ZemvoConvo::Group) << false;
    QTest::newRow("one-to-one") << int(ZemvoConvo::OneToOne) << false;
}

void tst_ZemvoQuickMainActions::starGoesThroughTheManagerOfItsKind()
{
    QFETCH(int, kind);
    QFETCH(bool, viaRoomManager);
    const QString id = QStringLiteral("star-%1").arg(kind);
    if (kind == ZemvoConvo::Room)
        ConvoListTest::room(id, QStringLiteral("Stars"), {m_carl, m_dana});
    else if (kind == ZemvoConvo::Group)
        ConvoListTest::group(id, {m_carl, m_dana});
    else
        ConvoListTest::oneToOne(id, m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(id));
    m_quick->slotMessageStarTagMessage(id, QStringLiteral("m-1"), 0, true);
    Manager &used = viaRoomManager ? *m_roomMgr : *m_oneToOneMgr;
    Manager &unused = viaRoomManager ? *m_oneToOneMgr : *m_roomMgr;
    ZemvoSendContext *sent = onlySend(used);
    QVERIFY(sent);
    QCOMPARE(sent->getArgument(ZemvoMsgSubscriber::ArgVGroupID).toString(), id);
    QCOMPARE(unused.sent.size(), 0);
    QCOMPARE(windowList("boxes"), QStringList());
}

void tst_ZemvoQuickMainActions::starThatCannotGoStopsTheSpinner_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("managers");
    QTest::addColumn<QString>("box");
    QTest::newRow("offline") << false << true
                             << "Connection Issue: Currently can not connect to server. Please try again at a later time.";
    QTest::newRow("no manager") << true << false
                                << "Could Not Star Message: Encountered issue attempting to star message. Please try again.";
}

void tst_ZemvoQuickMainActions::starThatCannotGoStopsTheSpinner()
{
    QFETCH(bool, connected);
    QFETCH(bool, managers);
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("spin-") + QTest::currentDataTag(), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID));
    QVERIFY(m_quick->convoActivator()->activateConvo(convo->vGroupID));
    convo->messages.insertItem(QStringLiteral("spin-1"), ModelTest::inbox(convo, m_carl, QStringLiteral("spin-1"),
                                                                           1700000000, ModelTest::textBody("star me")));
    MessageModel *messages = m_quick->convoModelMgr()->findByVGroupId(convo->vGroupID)->getMessageModel();
    QTRY_COMPARE(messages->rowCount(), 1);
    messages->setData(messages->index(0), true, MessageModel::ProcessingRole); // as QML does on the click
    m_dashboard->setIsServerConnected(connected);
    m_withManagers = managers;

    m_quick->slotMessageStarTagMessage(convo->vGroupID, QStringLiteral("spin-1"), 0, true);
    QVERIFY(!messages->data(messages->index(0), MessageModel::ProcessingRole).toBool());
    QTEST(windowList("boxes").value(0), "box");
    QCOMPARE(m_oneToOneMgr->sent.size(), 0);
}

void tst_ZemvoQuickMainActions::deleteAndRecall()
{
    ConvoListTest::room(QStringLiteral("del-room"), QStringLiteral("Deletes"), {m_carl});
    m_quick->slotMessageDeleteMessage(QStringLiteral("del-room"), QStringLiteral("m-9"), true);
    ZemvoSendContext *sent = onlySend(*m_roomMgr);
    QVERIFY(sent);
    QCOMPARE(sent->getArgument(ZemvoMsgSubscriber::ArgMsgID).toString(), QStringLiteral("m-9"));
    QCOMPARE(sent->getArgument(ZemvoMsgSubscriber::ArgIsRecall).toBool(), true);

    m_quick->slotMessageDeleteMessage(QStringLiteral("no-such-convo"), QStringLiteral("m-9"), false);
    m_dashboard->setIsServerConnected(false);
    m_quick->slotMessageDeleteMessage(QStringLiteral("del-room"), QStringLiteral("m-9"), false);
    QCOMPARE(m_roomMgr->sent.size() + m_oneToOneMgr->sent.size(), 1);
    QCOMPARE(windowList("boxes"),
             QStringList{"Connection Issue: Currently can not connect to server. Please try again at a later time."});
}

// The window scrolls once the load of the stored messages down to the
// target is done; a load that fails leaves the window where it is.
void tst_ZemvoQuickMainActions::jumpsPageTheMessagesInFirst()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("jump-carl"), m_carl);
    QList<QPointer<ZemvoDatabaseCacheMessages>> queued;
    bool fail = false;
    m_quick->setDatabaseQueue([&](ZemvoRequestContext *context) {
        auto *load = static_cast<ZemvoDatabaseCacheMessages *>(context);
        queued << load;
        if (fail) {
            load->result = 0;
            emit load->signalRequestCompleted(load);
            return true;
        }
        return load->executeJob();
    });
    m_quick->slotGotoMsgId(QStringLiteral("jump-0"), convo->vGroupID);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first()->mode, int(ZemvoDatabaseCacheMessages::DownToMessage));
    m_quick->slotGotoHistoryMsgId(QStringLiteral("jump-1"), convo->vGroupID);
    QCOMPARE(queued.last()->mode, int(ZemvoDatabaseCacheMessages::AllOlder));
    fail = true;
    m_quick->slotGotoMsgId(QStringLiteral("jump-2"), convo->vGroupID);
    QCOMPARE(windowList("calls"), (QStringList{"gotoMsgId jump-0", "gotoHistoryMsgId jump-1"}));
    QTRY_VERIFY(std::all_of(queued.cbegin(), queued.cend(), [](const auto &load) { return load.isNull(); }));
}

void tst_ZemvoQuickMainActions::botButtonsSendTheirName()
{
    ConvoListTest::oneToOne(QStringLiteral("bot-carl"), m_carl);
    QTRY_VERIFY(m_quick->convoModelMgr()->findByVGroupId(QStringLiteral("bot-carl")));
    QVERIFY(m_quick->convoActivator()->activateConvo(QStringLiteral("bot-carl")));
    m_quick->convoActivator()->setDraftMessage(QStringLiteral("my own words"));
    m_quick->processButtonResponse(QStringLiteral("Yes, order it"), QStringLiteral("bot-carl"));
    m_quick->processButtonResponse(QStringLiteral("No"), QString());
    m_quick->processButtonResponse(QStringLiteral("No"), QStringLiteral("bot-gone"));
    QCOMPARE(m_mainController->started, QStringList{QStringLiteral("bot-carl Yes, order it")});
    QCOMPARE(DString::toString(m_quick->convoActivator()->getDraftMessage(), 0), QStringLiteral("my own words"));
}

void tst_ZemvoQuickMainActions::signInPageOpensInTheWebView()
{
    m_quick->slotGotoUrl(QUrl(QStringLiteral("https://idp.example.org/auth?x=1")), QStringLiteral("zemvoent://done"));
    QCOMPARE(windowList("calls"), QStringList{"web https://idp.example.org/auth?x=1 zemvoent://done"});
}

QTEST_MAIN(tst_ZemvoQuickMainActions)
#include "tst_zemvoQuickMainActions.moc"
