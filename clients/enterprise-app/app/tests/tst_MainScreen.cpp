// The signed-in screen as the window shows it: the program's own
// CombinedConvoList.qml and MainScreen.qml over the real list models and
// active conversation of a signed-in SQLCipher store, in a window of the
// offscreen platform. The rail's cases read what the delegates show
// (preview lines, section headings, the rooms footer) and click them; the
// keyboard's cases press keys.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "ConvModelsRegistration.h"
#include "ConvoModel.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "EmojiFormatter.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ZemvoCore;

namespace {

constexpr qint64 base = 1700000000;

void collect(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &items)
{
    if (!item->isVisible() || item->height() <= 0)
        return;
    if (item->objectName() == objectName)
        items << item;
    for (QQuickItem *child : item->childItems())
        collect(child, objectName, items);
}

// The delegates of one kind (by object name) that show, top to bottom.
QList<QQuickItem *> shown(QQuickItem *list, const QString &objectName)
{
    QList<QQuickItem *> items;
    collect(list, objectName, items);
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return items;
}

// True when the rows of these kinds follow each other without overlap.
bool laidOut(QQuickItem *list, const QStringList &objectNames)
{
    QList<QQuickItem *> items;
    for (const QString &name : objectNames)
        collect(list, name, items);
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    for (int i = 1; i < items.size(); ++i) {
        const QQuickItem *above = items.at(i - 1);
        if (items.at(i)->mapToScene(QPointF()).y() < above->mapToScene(QPointF()).y() + above->height() - 0.5)
            return false;
    }
    return true;
}

QStringList texts(const QList<QQuickItem *> &items)
{
    QStringList all;
    for (QQuickItem *item : items)
        all << item->property("text").toString();
    return all;
}

} // namespace

class tst_MainScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void unreadConversationShowsItsNewMessage();
    void emptySectionsAndTheRoomsFooter_data();
    void emptySectionsAndTheRoomsFooter();
    void roomsFooterShowsMoreAndLess();
    void keyboardMovesOverTheRowsThatShow();
    void tabOrderThroughTheOpenConversation();

private:
    QQuickItem *showList();
    QQuickItem *show(QQuickItem *item);
    void click(QQuickItem *item);

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    EmojiFormatter m_emoji;
    DashboardData m_dashboard;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ActiveConvoController> m_controller;
    std::unique_ptr<ConvoModelMgr> m_manager;
    std::unique_ptr<QQuickWindow> m_window;
};

void tst_MainScreen::initTestCase()
{
    Q_INIT_RESOURCE(app);
    registerConvModelsQmlTypes();
    QVERIFY(m_store.open(QStringLiteral("ann")));
    QVERIFY(ConvoTest::user(QStringLiteral("carl")));
    m_carl = getUserWithUserID(QStringLiteral("carl"));
    m_carl->firstName = QStringLiteral("Carl");
}

void tst_MainScreen::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qml/widgets/"));
    QQmlContext *root = m_engine->rootContext();
    for (const char *name : {"branding", "screenRM", "coachMark", "analyticsManager", "convoNotifyMsg",
                             "atMentionsMembersModel", "atMentionsBotsModel", "keyboardShortcutHelper"})
        root->setContextProperty(QLatin1String(name), nullptr);
    root->setContextProperty(QStringLiteral("zemvoDashboardData"), &m_dashboard);
    root->setContextProperty(QStringLiteral("zemvoSettings"), m_store.settings.get());
    root->setContextProperty(QStringLiteral("emj"), &m_emoji);
    root->setContextProperty(QStringLiteral("environmentMgr"), m_store.environment.get());
    m_controller = std::make_unique<ActiveConvoController>();
    root->setContextProperty(QStringLiteral("convoActivator"), m_controller.get());
    m_manager = std::make_unique<ConvoModelMgr>(m_store.settings.get());
    m_manager->setRootContext(root);
    m_manager->setupModels(m_controller.get());
    m_controller->setConvoModelMgr(m_manager.get());
}

// Every case starts from an empty conversation list and a new window.
void tst_MainScreen::cleanup()
{
    m_window.reset();
    m_manager.reset();
    m_controller.reset();
    m_engine.reset();
    ConvoModel::deleteAllConvoItems();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZemvoConvo::releaseAllConvos();
    m_store.environment->setProperty("canCreateRoom", true);
    m_store.environment->setProperty("roomsEnabled", true);
}

void tst_MainScreen::cleanupTestCase()
{
    m_store.close();
}

// The list of the conversations made so far, in a window the height of
// the rail.
QQuickItem *tst_MainScreen::showList()
{
    m_manager->attachConvos(&ZemvoConvoList::instance());
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qml/ConvoList/CombinedConvoList.qml")));
    auto *list = qobject_cast<QQuickItem *>(component.create());
    if (!list) {
        qWarning() << component.errors();
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(320, 700);
    return show(list);
}

// The item alone in the test's window, filling it.
QQuickItem *tst_MainScreen::show(QQuickItem *item)
{
    item->setParentItem(m_window->contentItem());
    item->setParent(m_window.get());
    item->setSize(m_window->size());
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    QTest::qWait(50);
    return item;
}

void tst_MainScreen::click(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// A one-to-one conversation whose one message is still unread shows that
// message under the name, not only its time.
void tst_MainScreen::unreadConversationShowsItsNewMessage()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("u-carl"), m_carl);
    ZemvoInbox *message = ModelTest::inbox(convo, m_carl, QStringLiteral("u1"), int(base),
                                           ModelTest::textBody(QStringLiteral("good to see you")), 1000);
    convo->messages.insertItem(message->msgID, message);
    convo->unreadMessages = 1;
    ConvoListTest::setSortTime(convo, base);
    QQuickItem *list = showList();
    QVERIFY(list);
    QTRY_COMPARE(texts(shown(list, QStringLiteral("convoRowPreview"))).size(), 1);
    QTRY_COMPARE(texts(shown(list, QStringLiteral("convoRowPreview"))).constFirst(),
                 QStringLiteral("Carl: good to see you"));
    QVERIFY(shown(list, QStringLiteral("convoRowCallLine")).isEmpty());
}

void tst_MainScreen::emptySectionsAndTheRoomsFooter_data()
{
    QTest::addColumn<bool>("canCreateRoom");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("footer");
    QTest::newRow("room rights") << true << QStringList{"ROOMS", "DIRECT MESSAGES"} << "create room";
    QTest::newRow("no room rights") << false << QStringList{"DIRECT MESSAGES"} << "";
}

// No rooms and no bots: the bots heading goes, the rooms heading stays
// only with its footer offering a first room, which opens the creation.
void tst_MainScreen::emptySectionsAndTheRoomsFooter()
{
    QFETCH(bool, canCreateRoom);
    QFETCH(QStringList, headings);
    QFETCH(QString, footer);
    // The network's rights arrive after the list shows.
    m_store.environment->setProperty("canCreateRoom", !canCreateRoom);
    ConvoListTest::setSortTime(
        ConvoListTest::oneToOne(QStringLiteral("e-carl-") + QTest::currentDataTag(), m_carl), base);
    QQuickItem *list = showList();
    QVERIFY(list);
    m_store.environment->setProperty("canCreateRoom", canCreateRoom);
    QSignalSpy create(list, SIGNAL(createRoomRequested()));
    QTRY_COMPARE(texts(shown(list, QStringLiteral("convoListHeading"))), headings);
    // Laid out again: each row below the one before it.
    QTest::qWait(100);
    QVERIFY(laidOut(list, {QStringLiteral("convoListHeading"), QStringLiteral("convoListFooter")}));
    const QList<QQuickItem *> footers = shown(list, QStringLiteral("convoListFooter"));
    QCOMPARE(texts(footers), footer.isEmpty() ? QStringList() : QStringList{footer});
    if (footer.isEmpty())
        return;
    click(footers.constFirst());
    QCOMPARE(create.count(), 1);
}

// More rooms than the section shows: "Show More" shows them all and turns
// into "Show Less", which goes back to the first ones.
void tst_MainScreen::roomsFooterShowsMoreAndLess()
{
    for (int i = 0; i < 7; ++i)
        ConvoListTest::setSortTime(
            ConvoListTest::room(QStringLiteral("m%1").arg(i), QStringLiteral("Room %1").arg(i), {m_carl}), base + i);
    QQuickItem *list = showList();
    QVERIFY(list);
    QSignalSpy create(list, SIGNAL(createRoomRequested()));
    QTRY_COMPARE(texts(shown(list, QStringLiteral("convoListFooter"))), QStringList{"Show More"});
    QCOMPARE(shown(list, QStringLiteral("convoRowName")).size(), 5);
    click(shown(list, QStringLiteral("convoListFooter")).constFirst());
    QTRY_COMPARE(texts(shown(list, QStringLiteral("convoListFooter"))), QStringList{"Show Less"});
    QCOMPARE(m_manager->roomSectionVisibility(), ConvoModel::All);
    QTRY_COMPARE(shown(list, QStringLiteral("convoRowName")).size(), 7);
    click(shown(list, QStringLiteral("convoListFooter")).constFirst());
    QTRY_COMPARE(texts(shown(list, QStringLiteral("convoListFooter"))), QStringList{"Show More"});
    QTRY_COMPARE(shown(list, QStringLiteral("convoRowName")).size(), 5);
    QCOMPARE(create.count(), 0);
}

// The list is one Tab stop; the arrows pass over the rows that show
// nothing, Return opens a conversation or acts as the footer's click.
void tst_MainScreen::keyboardMovesOverTheRowsThatShow()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("k-carl"), m_carl);
    ConvoListTest::setSortTime(convo, base);
    QQuickItem *list = showList();
    QVERIFY(list);
    QSignalSpy create(list, SIGNAL(createRoomRequested()));
    QQuickItem *view = nullptr;
    for (QQuickItem *child : list->childItems())
        if (child->objectName() == QLatin1String("convoListView"))
            view = child;
    QVERIFY(view);
    view->forceActiveFocus();
    QTRY_VERIFY(view->hasActiveFocus());
    const auto current = [view] { return view->property("currentItem").value<QQuickItem *>(); };
    // Rows: the rooms heading, "create room", the direct-message heading,
    // carl's conversation, then the bots heading, which shows nothing.
    QCOMPARE(current()->property("headingType").toInt(), int(ConvoItem::RoomHeading));
    const QList<int> down{ConvoItem::RoomFooter, ConvoItem::DMHeading, ConvoItem::DMItem, ConvoItem::DMItem};
    for (int type : down) {
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QCOMPARE(current()->property("headingType").toInt(), type);
    }
    QTest::keyClick(m_window.get(), Qt::Key_Return);
    QTRY_COMPARE(m_controller->vgroupID(), convo->vGroupID);
    QTest::keyClick(m_window.get(), Qt::Key_Up);
    QTest::keyClick(m_window.get(), Qt::Key_Up);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QCOMPARE(create.count(), 1);
    // Tab leaves the list whole (here, alone in its window, it comes back
    // to it): no row is a stop of its own.
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    QVERIFY(view->hasActiveFocus());
    const QByteArray focused = m_window->activeFocusItem()->metaObject()->className();
    QVERIFY2(!focused.contains("Delegate") && !focused.contains("ConvoRow"), focused.constData());
}

namespace {

// The stop of the keyboard's order that holds the focused item.
QString focusStop(QQuickItem *item)
{
    static const QStringList stops{"railFilter",      "railMenuButton", "convoListView", "detailsButton",
                                   "messageListView", "messageEntry",   "emojiButton",   "sendButton"};
    for (; item; item = item->parentItem())
        if (stops.contains(item->objectName()))
            return item->objectName();
    return QStringLiteral("?");
}

} // namespace

// With a conversation open, Tab goes through the rail (filter, menu, the
// list), the conversation's header, its messages and the composer (the
// field, then its buttons; Send once there is text), then back to the
// filter; Shift+Tab the other way.
void tst_MainScreen::tabOrderThroughTheOpenConversation()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("f-carl"), m_carl);
    ZemvoInbox *message = ModelTest::inbox(convo, m_carl, QStringLiteral("f1"), int(base),
                                           ModelTest::textBody(QStringLiteral("see you")), 1000);
    message->isRead = true;
    convo->messages.insertItem(message->msgID, message);
    ConvoListTest::setSortTime(convo, base);
    m_manager->attachConvos(&ZemvoConvoList::instance());
    QQmlComponent contractComponent(m_engine.get());
    contractComponent.setData("import QtQuick 2.15\n"
                              "QtObject { signal browseRoomsFilter(string text); signal newMessageEntered();"
                              " signal optionsMenuItemClicked(string command); property var atMentionPopup;"
                              " function showServerConnectionError() {} }",
                              QUrl());
    QObject *contract = contractComponent.create();
    QVERIFY2(contract, qPrintable(contractComponent.errorString()));
    contract->setParent(m_engine.get());
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qml/Conversation/MainScreen.qml")));
    auto *screen = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("contract"), QVariant::fromValue(contract)}}));
    QVERIFY2(screen, qPrintable(component.errorString()));
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1000, 700);
    QVERIFY(show(screen));
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    QTRY_VERIFY(screen->findChild<QQuickItem *>(QStringLiteral("conversationView"))->isVisible());

    auto *filter = screen->findChild<QQuickItem *>(QStringLiteral("railFilter"));
    QVERIFY(filter);
    filter->forceActiveFocus();
    QStringList forward{focusStop(m_window->activeFocusItem())};
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        forward << focusStop(m_window->activeFocusItem());
    }
    QCOMPARE(forward, (QStringList{"railFilter", "railMenuButton", "convoListView", "detailsButton",
                                   "messageListView", "messageEntry", "emojiButton", "railFilter"}));
    QStringList backward{focusStop(m_window->activeFocusItem())};
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(m_window.get(), Qt::Key_Backtab);
        backward << focusStop(m_window->activeFocusItem());
    }
    std::reverse(forward.begin(), forward.end());
    QCOMPARE(backward, forward);

    // Text in the field switches Send on: it joins the order after the
    // emoji button.
    screen->findChild<QQuickItem *>(QStringLiteral("messageEntry"))->forceActiveFocus();
    QTest::keyClick(m_window.get(), Qt::Key_A);
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    QCOMPARE(focusStop(m_window->activeFocusItem()), QStringLiteral("sendButton"));
}

QTEST_MAIN(tst_MainScreen)
#include "tst_MainScreen.moc"
