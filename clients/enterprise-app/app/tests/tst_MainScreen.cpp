// The signed-in screen as the window shows it: the program's own
// CombinedConvoList.qml and MainScreen.qml over the real list models and
// active conversation of a signed-in SQLCipher store, in a window of the
// offscreen platform. The rail's cases read what the delegates show
// (preview lines, section headings, the rooms footer) and click them; the
// keyboard's cases press keys.
#include "ConvoListTestSupport.h"
#include "ModelTestSupport.h"

#include "ActiveConvoController.h"
#include "MessageModel.h"
#include "ConvModelsRegistration.h"
#include "ConvoModel.h"
#include "ConvoModelMgr.h"
#include "DashboardData.h"
#include "DocumentHandler.h"
#include "VoiceMemoQmlTypes.h"
#include "EmojiFormatter.h"
#include "MessageFormatHelper.h"
#include "KeyboardShortcutHelper.h"
#include "SortedFilteredConvoModel.h"
#include "ZemvoOutbox.h"
#include "ZemvoQmlTypes.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QRegularExpression>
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

// One of the user's own messages in the state given, as the compose
// context makes it (not in any list yet).
ZemvoOutbox *outbox(ZemvoConvo *convo, const QString &id, ZemvoMessageState state, int seconds, const QString &text)
{
    auto *m = new ZemvoOutbox(state, seconds, 0, 1000, QByteArray(), id, 0, 0, getSelfUser()->userIDHash,
                              QStringLiteral("app-hash"), 0);
    m->convo = convo;
    m->setBodyData(ModelTest::textBody(text), false, false);
    return m;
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
    void senderNamedByUserIdLeavesTheTextItsRoom();
    void emptySectionsAndTheRoomsFooter_data();
    void emptySectionsAndTheRoomsFooter();
    void roomsFooterShowsMoreAndLess();
    void keyboardMovesOverTheRowsThatShow();
    void tabOrderThroughTheOpenConversation();
    void messageTallerThanTheListIsReadWhenItFillsIt();
    void longMessageShowsMoreAndLess();
    void rowsScrolledOutAndBackShowTheirOwnMessage();
    void jumpToAMessageShowsItsRow();
    void ownRowsShowTheirSendStateOnce();
    void tallSentMessageShowsItsEnd();
    void consecutiveMessagesOfOneSenderAreGrouped();
    void iconsAreDrawnByTheIconProvider();
    void altArrowsStepThroughTheSections();
    void avatarOpensTheSideNavigation();
    void shortcutsOpenSettingsSupportAndTheFilter();

private:
    QQuickItem *showList();
    QQuickItem *showMainScreen();
    QQuickItem *show(QQuickItem *item);
    void click(QQuickItem *item);
    ZemvoConvo *unevenConversation(const QString &prefix, int count, bool (*isLong)(int));
    QQuickItem *openMessages(ZemvoConvo *convo, int count, QQuickItem **screen);

    ConvoListTest::Store m_store;
    ZemvoUser *m_carl = nullptr;
    EmojiFormatter m_emoji;
    // The message bubbles render and highlight through it, as in the program.
    MessageFormatHelper m_formatHelper;
    DashboardData m_dashboard;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<ActiveConvoController> m_controller;
    std::unique_ptr<ConvoModelMgr> m_manager;
    std::unique_ptr<QQuickWindow> m_window;
    // The window's own shortcut helper, watching the test's window.
    std::unique_ptr<KeyboardShortcutHelper> m_shortcuts;
    QObject *m_contract = nullptr;
};

void tst_MainScreen::initTestCase()
{
    Q_INIT_RESOURCE(app);
    registerConvModelsQmlTypes();
    // The composer's field edits through the program's document handler.
    qmlRegisterType<DocumentHandler>("zemvoapp.widgets", 1, 0, "DocumentHandler");
    // The composer's voice memo bar and the memo rows.
    registerVoiceMemoQmlTypes();
    registerDStringMetaType();
    QVERIFY(m_store.open(QStringLiteral("ann")));
    QVERIFY(ConvoTest::user(QStringLiteral("carl")));
    m_carl = getUserWithUserID(QStringLiteral("carl"));
    m_carl->firstName = QStringLiteral("Carl");
}

void tst_MainScreen::init()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qml/widgets/"));
    // The program's own types, as its front controller registers them
    // (file rows draw images with AsyncImage).
    ZemvoQmlTypes::registerTypes(m_engine.get());
    QQmlContext *root = m_engine->rootContext();
    for (const char *name : {"branding", "screenRM", "coachMark", "analyticsManager", "convoNotifyMsg",
                             "atMentionsMembersModel", "atMentionsBotsModel"})
        root->setContextProperty(QLatin1String(name), nullptr);
    m_shortcuts = std::make_unique<KeyboardShortcutHelper>();
    QCoreApplication::instance()->installEventFilter(m_shortcuts.get());
    root->setContextProperty(QStringLiteral("keyboardShortcutHelper"), m_shortcuts.get());
    root->setContextProperty(QStringLiteral("zemvoDashboardData"), &m_dashboard);
    root->setContextProperty(QStringLiteral("zemvoSettings"), m_store.settings.get());
    root->setContextProperty(QStringLiteral("emj"), &m_emoji);
    root->setContextProperty(QStringLiteral("messageFormatHelper"), &m_formatHelper);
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
    m_engine->setIncubationController(nullptr);
    m_window.reset();
    m_contract = nullptr;
    m_shortcuts.reset();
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

// The whole signed-in screen over the conversations made so far, with a
// contract that records what it is told; the shortcut helper watches its
// window.
QQuickItem *tst_MainScreen::showMainScreen()
{
    m_manager->attachConvos(&ZemvoConvoList::instance());
    QQmlComponent contractComponent(m_engine.get());
    contractComponent.setData("import QtQuick 2.15\n"
                              "QtObject { signal browseRoomsFilter(string text); signal newMessageEntered();"
                              " signal optionsMenuItemClicked(string command); signal userSettings();"
                              " signal sigDeviceRefresh();"
                              " property var atMentionPopup; function showServerConnectionError() {} }",
                              QUrl());
    m_contract = contractComponent.create();
    if (!m_contract) {
        qWarning() << contractComponent.errorString();
        return nullptr;
    }
    m_contract->setParent(m_engine.get());
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qml/Conversation/MainScreen.qml")));
    auto *screen = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("contract"), QVariant::fromValue(m_contract)}}));
    if (!screen) {
        qWarning() << component.errorString();
        return nullptr;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1000, 700);
    // As the program's application engine does with its window: what QML
    // makes in the background is made between the window's frames.
    m_engine->setIncubationController(m_window->incubationController());
    m_shortcuts->setWatchedWindow(m_window.get());
    return show(screen);
}

void tst_MainScreen::click(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// A conversation with carl of `count` texts "row N", the ones `isLong`
// picks very long instead; message ids prefix + N, the newest last.
ZemvoConvo *tst_MainScreen::unevenConversation(const QString &prefix, int count, bool (*isLong)(int))
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(prefix + QStringLiteral("-carl"), m_carl);
    for (int i = 0; i < count; ++i) {
        const QString id = prefix + QString::number(i);
        const QString text = isLong(i) ? QStringLiteral("long ").repeated(2000) + id : QStringLiteral("row %1").arg(i);
        convo->messages.insertItem(id, ModelTest::inbox(convo, m_carl, id, int(base) + i, ModelTest::textBody(text)));
    }
    ConvoListTest::setSortTime(convo, base + count);
    return convo;
}

// The main screen with `convo` open once its `count` rows are in the
// message list; the list, or null.
QQuickItem *tst_MainScreen::openMessages(ZemvoConvo *convo, int count, QQuickItem **screen)
{
    *screen = showMainScreen();
    if (!*screen || !m_controller->activateConvo(convo->vGroupID))
        return nullptr;
    auto *list = (*screen)->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    const auto filled = [&] { return list->property("count").toInt() == count; };
    return list && QTest::qWaitFor(filled, 5000) ? list : nullptr;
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
    // The two lines sit in the middle of the row, clear of its edges: the
    // next row's divider cuts no letter.
    const QList<QQuickItem *> rows = shown(list, QStringLiteral("convoRow"));
    QCOMPARE(rows.size(), 1);
    const QRectF row = rows.constFirst()->mapRectToScene(QRectF(QPointF(), rows.constFirst()->size()));
    QQuickItem *name = shown(list, QStringLiteral("convoRowName")).constFirst();
    QQuickItem *preview = shown(list, QStringLiteral("convoRowPreview")).constFirst();
    const qreal above = name->mapToScene(QPointF()).y() - row.top();
    const qreal below = row.bottom() - preview->mapToScene(QPointF(0, preview->height())).y();
    QVERIFY2(below >= 2 && qAbs(above - below) <= 1,
             qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
}

// A sender without a first name is named by the whole user ID: in the
// 320-point rail that name is elided on its own and the message's text
// keeps most of the line; a first name stays part of the text.
void tst_MainScreen::senderNamedByUserIdLeavesTheTextItsRoom()
{
    const QString id = QStringLiteral("alexandra.longname@departments.example");
    ZemvoUser *alexandra = ConvoTest::user(id);
    QVERIFY(alexandra);
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("s-alexandra"), alexandra);
    ZemvoInbox *message = ModelTest::inbox(convo, alexandra, QStringLiteral("s1"), int(base),
                                           ModelTest::textBody(QStringLiteral("the budget is approved")), 1000);
    message->isRead = true;
    convo->messages.insertItem(message->msgID, message);
    ConvoListTest::setSortTime(convo, base);
    ZemvoConvo *carls = ConvoListTest::oneToOne(QStringLiteral("s-carl"), m_carl);
    ZemvoInbox *fromCarl = ModelTest::inbox(carls, m_carl, QStringLiteral("s2"), int(base) - 5,
                                            ModelTest::textBody(QStringLiteral("see you")), 1000);
    fromCarl->isRead = true;
    carls->messages.insertItem(fromCarl->msgID, fromCarl);
    ConvoListTest::setSortTime(carls, base - 5);
    QQuickItem *list = showList();
    QVERIFY(list);
    QTRY_COMPARE(shown(list, QStringLiteral("convoRowPreview")).size(), 2);
    const QList<QQuickItem *> senders = shown(list, QStringLiteral("convoRowSender"));
    QCOMPARE(senders.size(), 1);
    QQuickItem *sender = senders.constFirst();
    const QString elided = sender->property("text").toString();
    QVERIFY2(elided.startsWith(id.left(4)) && elided.endsWith(QChar(0x2026)) && elided.size() < id.size(),
             qPrintable(elided));
    const QList<QQuickItem *> previews = shown(list, QStringLiteral("convoRowPreview"));
    QCOMPARE(texts(previews), (QStringList{": the budget is approved", "Carl: see you"}));
    // The text starts where the name ends and has the larger share.
    QQuickItem *text = previews.constFirst();
    QCOMPARE(text->mapToScene(QPointF()).x(), sender->mapToScene(QPointF(sender->width(), 0)).x());
    QVERIFY2(text->width() > 1.4 * sender->width(),
             qPrintable(QStringLiteral("%1 against %2").arg(text->width()).arg(sender->width())));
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
    static const QStringList stops{"avatarButton",  "railFilter",      "railMenuButton", "convoListView",
                                   "detailsButton", "messageListView", "messageEntry",   "emojiButton",
                                   "sendButton"};
    for (; item; item = item->parentItem())
        if (stops.contains(item->objectName()))
            return item->objectName();
    return QStringLiteral("?");
}

} // namespace

// With a conversation open, Tab goes through the rail (avatar, filter,
// menu, the list), the conversation's header, its messages and the composer (the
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
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    QTRY_VERIFY(screen->findChild<QQuickItem *>(QStringLiteral("conversationView"))->isVisible());

    auto *avatar = screen->findChild<QQuickItem *>(QStringLiteral("avatarButton"));
    QVERIFY(avatar);
    avatar->forceActiveFocus();
    QStringList forward{focusStop(m_window->activeFocusItem())};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        forward << focusStop(m_window->activeFocusItem());
    }
    QCOMPARE(forward, (QStringList{"avatarButton", "railFilter", "railMenuButton", "convoListView", "detailsButton",
                                   "messageListView", "messageEntry", "emojiButton", "avatarButton"}));
    QStringList backward{focusStop(m_window->activeFocusItem())};
    for (int i = 0; i < 8; ++i) {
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

// A message taller than the message list is on screen once it fills the
// list, also when the list stops a few points short of its end: the
// conversation is read when the window becomes active.
void tst_MainScreen::messageTallerThanTheListIsReadWhenItFillsIt()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("t-carl"), m_carl);
    const QString text = QStringLiteral("the figures for the quarter are in the shared folder ").repeated(80);
    ZemvoInbox *message = ModelTest::inbox(convo, m_carl, QStringLiteral("t1"), int(base),
                                           ModelTest::textBody(text), 1000);
    convo->messages.insertItem(message->msgID, message);
    convo->unreadMessages = 1;
    convo->lastInboxTimestamp = base * 1000000;
    ConvoListTest::setSortTime(convo, base);
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    // Opened while another window has the focus: nothing is read yet.
    m_controller->setMainWindowActive(false);
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 1);
    QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 20);
    QTest::qWait(100);
    QCOMPARE(convo->unreadMessages, 1);
    // The message's top is cut off and its end is below the list's end.
    list->setProperty("contentY", list->property("originY").toReal() + 10);
    QVERIFY(!list->property("atYEnd").toBool());
    m_controller->setMainWindowActive(true);
    QTRY_COMPARE(convo->unreadMessages, 0);
    QCOMPARE(convo->lastReadTimestamp, base * 1000000);
}

// A text of three pieces shows its first; "Show More" brings in the other
// two a piece a click, each its own label, and "Show Less" goes back.
void tst_MainScreen::longMessageShowsMoreAndLess()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("l-carl"), m_carl);
    const QString text = QStringLiteral("word ").repeated(2000) + QStringLiteral("THE END");
    ZemvoInbox *message = ModelTest::inbox(convo, m_carl, QStringLiteral("l1"), int(base), ModelTest::textBody(text), 1000);
    convo->messages.insertItem(message->msgID, message);
    ConvoListTest::setSortTime(convo, base);
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 1);
    // The buttons are at the row's end: the list is scrolled to it first.
    const auto press = [this, list](const QString &name) {
        list->setProperty("contentY", list->property("originY").toReal() + list->property("contentHeight").toReal() -
                                          list->height());
        QCoreApplication::processEvents();
        const QList<QQuickItem *> buttons = shown(list, name);
        if (buttons.size() != 1)
            return false;
        click(buttons.first());
        return true;
    };
    const QString piece = QStringLiteral("messageTextPiece");
    QTRY_COMPARE(texts(shown(list, QStringLiteral("showMoreText"))), QStringList{QStringLiteral("Show More")});
    QVERIFY(shown(list, QStringLiteral("showLessText")).isEmpty());
    QVERIFY(shown(list, piece).isEmpty());

    QVERIFY(press(QStringLiteral("showMoreText")));
    QTRY_COMPARE(shown(list, piece).size(), 1);
    QCOMPARE(texts(shown(list, QStringLiteral("showLessText"))), QStringList{QStringLiteral("Show Less")});
    QVERIFY(press(QStringLiteral("showMoreText")));
    QTRY_COMPARE(shown(list, piece).size(), 2);
    // All of it shows: the end of the text, and no more to bring in.
    QVERIFY(texts(shown(list, piece)).last().endsWith(QStringLiteral("THE END")));
    QVERIFY(shown(list, QStringLiteral("showMoreText")).isEmpty());

    QVERIFY(press(QStringLiteral("showLessText")));
    QTRY_VERIFY(shown(list, piece).isEmpty());
    QCOMPARE(texts(shown(list, QStringLiteral("showMoreText"))), QStringList{QStringLiteral("Show More")});
}

// The list reuses the rows it scrolls out for the rows it scrolls in: each
// row that shows has its own message's text, and "Show More" only when
// that message is long, however often the row was reused.
void tst_MainScreen::rowsScrolledOutAndBackShowTheirOwnMessage()
{
    const int count = 60;
    const auto isLong = [](int i) { return i % 10 == 3; };
    ZemvoConvo *convo = unevenConversation(QStringLiteral("r"), count, isLong);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << (isLong(i) ? QStringLiteral("long ") : QStringLiteral("row %1").arg(i));
    QQuickItem *screen = nullptr;
    QQuickItem *list = openMessages(convo, count, &screen);
    QVERIFY(list);

    // A row the list keeps for reuse is not drawn; it says it is pooled.
    const auto inPool = [](QQuickItem *item) {
        for (; item; item = item->parentItem()) {
            if (item->property("pooled").toBool())
                return true;
        }
        return false;
    };
    const auto showing = [&](const QString &name) {
        QList<QQuickItem *> items = shown(list, name);
        items.erase(std::remove_if(items.begin(), items.end(), inPool), items.end());
        return items;
    };
    // The rows that show: each a message of its own, long ones with their button.
    const auto check = [&]() -> QString {
        QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
        QStringList bodies;
        int longs = 0;
        // A row shows its text in a document, or as plain text when it
        // has nothing to render (these rows all but the long ones).
        QList<QQuickItem *> texts = showing(QStringLiteral("messageBodyText"));
        texts += showing(QStringLiteral("messageBodyPlainText"));
        for (QQuickItem *edit : qAsConst(texts)) {
            QString text = edit->property("text").toString();
            if (edit->objectName() == QLatin1String("messageBodyText"))
                QMetaObject::invokeMethod(edit, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                          Q_ARG(int, edit->property("length").toInt()));
            const QString start = text.startsWith(QStringLiteral("long ")) ? QStringLiteral("long ") : text;
            if (start == QLatin1String("long "))
                ++longs;
            else if (bodies.contains(start) || !expected.contains(start))
                return QStringLiteral("a row shows \"%1\"").arg(text.left(40));
            bodies << start;
        }
        if (bodies.isEmpty())
            return QStringLiteral("no row shows");
        const int buttons = showing(QStringLiteral("showMoreText")).size();
        return buttons == longs ? QString() : QStringLiteral("%1 long rows, %2 buttons").arg(longs).arg(buttons);
    };
    const qreal top = list->property("originY").toReal();
    const qreal end = top + list->property("contentHeight").toReal() - list->height();
    QVERIFY(end - top > 3 * list->height());
    for (qreal y = end; y > top; y -= list->height() / 2) {
        list->setProperty("contentY", y);
        QCOMPARE(check(), QString());
    }
    for (qreal y = list->property("originY").toReal(); y < end; y += list->height() / 3) {
        list->setProperty("contentY", y);
        QCOMPARE(check(), QString());
    }

    // The menu of a row, and the question before deleting its message,
    // close once the row is taken back for another message: nothing acts
    // on a message the user did not pick.
    auto *menu = screen->findChild<QObject *>(QStringLiteral("messageMenu"));
    auto *confirm = menu ? menu->findChild<QObject *>(QStringLiteral("messageDeleteConfirm")) : nullptr;
    QVERIFY(menu && confirm);
    const auto rowOf = [](QQuickItem *item) {
        while (item && !item->property("pooled").isValid())
            item = item->parentItem();
        return item;
    };
    for (const bool asking : {false, true}) {
        // Not the newest row: the list's current row is never taken back.
        // Placed again until it shows: on a busy machine one placing has
        // left it unmade after the scrolls above.
        QQuickItem *row = nullptr;
        const auto shownRow = [&]() {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 5), Q_ARG(int, 0));
            QMetaObject::invokeMethod(list, "forceLayout");
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 5));
            return row && !row->property("pooled").toBool();
        };
        QTRY_VERIFY(shownRow());
        QMetaObject::invokeMethod(menu, "openFor", Q_ARG(QVariant, QVariant::fromValue(row)), Q_ARG(QVariant, 10),
                                  Q_ARG(QVariant, 10));
        QTRY_VERIFY(menu->property("opened").toBool());
        if (asking) {
            QMetaObject::invokeMethod(confirm, "ask", Q_ARG(QVariant, false));
            QTRY_VERIFY(confirm->property("opened").toBool());
        }
        QMetaObject::invokeMethod(list, "positionViewAtEnd"); // the oldest rows
        QTRY_VERIFY(!menu->property("opened").toBool());
        QTRY_VERIFY(!confirm->property("opened").toBool());
        QVERIFY(!menu->property("row").value<QObject *>());
    }
    QCOMPARE(convo->messages.count(), count);
}

// A jump to a message (a search result, a reply's quote) shows its row,
// however the rows between differ in height from what the list estimates
// before it has made them.
void tst_MainScreen::jumpToAMessageShowsItsRow()
{
    const int count = 120;
    ZemvoConvo *convo = unevenConversation(QStringLiteral("j"), count, [](int i) { return i % 7 == 2; });
    QQuickItem *screen = nullptr;
    QQuickItem *list = openMessages(convo, count, &screen);
    QVERIFY(list);

    // The row of a message overlaps the list's view and is not in its pool.
    const auto rowInView = [&](const QString &id) {
        const int index = m_controller->getMessageFromId(id);
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
        if (!row || row->property("pooled").toBool() || !row->isVisible())
            return false;
        const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        return box.bottom() > 0 && box.top() < list->height();
    };
    // Oldest first from the newest end, then back and forth over long rows.
    for (const char *id : {"j0", "j100", "j9", "j115", "j2", "j60"}) {
        QMetaObject::invokeMethod(screen, "gotoMsgId", Q_ARG(QVariant, QString::fromLatin1(id)));
        QTRY_VERIFY2(rowInView(QString::fromLatin1(id)), id);
    }
}

// Alt+Down and Alt+Up open the next and the previous room from the open
// conversation (the first room from none), Shift+Alt the direct messages;
// the ends of a section stay put, and a query in the filter stops both.
void tst_MainScreen::altArrowsStepThroughTheSections()
{
    for (int i = 0; i < 3; ++i)
        ConvoListTest::setSortTime(
            ConvoListTest::room(QStringLiteral("a-room%1").arg(i), QStringLiteral("Room %1").arg(i), {m_carl}),
            base + 10 - i);
    ZemvoUser *dana = ConvoTest::user(QStringLiteral("dana"));
    QVERIFY(dana);
    ConvoListTest::setSortTime(ConvoListTest::oneToOne(QStringLiteral("a-carl"), m_carl), base + 2);
    ConvoListTest::setSortTime(ConvoListTest::oneToOne(QStringLiteral("a-dana"), dana), base + 1);
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    screen->findChild<QQuickItem *>(QStringLiteral("convoListView"))->forceActiveFocus();

    struct Step
    {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        QString opened;
    };
    const Qt::KeyboardModifiers alt = Qt::AltModifier, shiftAlt = Qt::AltModifier | Qt::ShiftModifier;
    const QList<Step> steps = {
        {alt, Qt::Key_Down, "a-room0"},     {alt, Qt::Key_Down, "a-room1"}, {alt, Qt::Key_Down, "a-room2"},
        {alt, Qt::Key_Down, "a-room2"},     {alt, Qt::Key_Up, "a-room1"},   {shiftAlt, Qt::Key_Down, "a-carl"},
        {shiftAlt, Qt::Key_Down, "a-dana"}, {shiftAlt, Qt::Key_Up, "a-carl"}, {alt, Qt::Key_Up, "a-room0"},
    };
    for (const Step &step : steps) {
        QTest::keyClick(m_window.get(), step.key, step.modifiers);
        QTRY_COMPARE(m_controller->vgroupID(), step.opened);
    }
    // The arrows with Alt leave the list's own row where it was.
    const int row = screen->findChild<QQuickItem *>(QStringLiteral("convoListView"))->property("currentIndex").toInt();
    QTest::keyClick(m_window.get(), Qt::Key_Down, alt);
    QTRY_COMPARE(m_controller->vgroupID(), QStringLiteral("a-room1"));
    QCOMPARE(screen->findChild<QQuickItem *>(QStringLiteral("convoListView"))->property("currentIndex").toInt(), row);

    auto *filter = screen->findChild<QQuickItem *>(QStringLiteral("railFilter"));
    filter->forceActiveFocus();
    // The contract's filter signal reaches the list manager, as the front
    // controller's wiring makes it.
    QObject::connect(m_contract, SIGNAL(browseRoomsFilter(QString)), m_manager.get(), SLOT(filterQuerySet(QString)));
    for (char c : QByteArrayLiteral("Room"))
        QTest::keyClick(m_window.get(), c);
    QTRY_VERIFY(m_manager->sortedUnread()->property("isQuery").toBool());
    QTest::keyClick(m_window.get(), Qt::Key_Down, alt);
    QTest::keyClick(m_window.get(), Qt::Key_Down, shiftAlt);
    QTest::qWait(50);
    QCOMPARE(m_controller->vgroupID(), QStringLiteral("a-room1"));
}

// The avatar opens the side navigation, as Ctrl+/ does; its entries open
// the profile, the settings (telling the contract), the settings' support
// page, and log out through the contract.
void tst_MainScreen::avatarOpensTheSideNavigation()
{
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    QObject *nav = screen->findChild<QObject *>(QStringLiteral("sideNav"));
    QVERIFY(nav);
    QSignalSpy settings(m_contract, SIGNAL(userSettings()));
    QSignalSpy options(m_contract, SIGNAL(optionsMenuItemClicked(QString)));
    const auto entry = [nav](const QString &name) {
        QList<QQuickItem *> items;
        if (auto *content = nav->property("contentItem").value<QQuickItem *>())
            collect(content, name, items);
        return items.value(0);
    };
    const auto choose = [&](const QString &name) {
        QTRY_VERIFY(nav->property("opened").toBool());
        QQuickItem *item = entry(name);
        QVERIFY2(item, qPrintable(name));
        click(item);
        QTRY_VERIFY(!nav->property("visible").toBool());
    };

    click(screen->findChild<QQuickItem *>(QStringLiteral("avatarButton")));
    choose(QStringLiteral("profileMenuItem"));
    QTRY_VERIFY(screen->findChild<QQuickItem *>(QStringLiteral("profileScreen")));

    QTest::keyClick(m_window.get(), Qt::Key_Slash, Qt::ControlModifier);
    choose(QStringLiteral("settingsMenuItem"));
    QTRY_VERIFY(screen->findChild<QQuickItem *>(QStringLiteral("settingsScreen")));
    QCOMPARE(settings.count(), 1);
    QCOMPARE(screen->findChild<QQuickItem *>(QStringLiteral("settingsScreen"))->property("page").toInt(), 0);

    click(screen->findChild<QQuickItem *>(QStringLiteral("avatarButton")));
    choose(QStringLiteral("supportMenuItem"));
    QTRY_COMPARE(screen->findChild<QQuickItem *>(QStringLiteral("settingsScreen"))->property("page").toInt(), 1);

    click(screen->findChild<QQuickItem *>(QStringLiteral("avatarButton")));
    choose(QStringLiteral("logoutMenuItem"));
    QCOMPARE(options.count(), 1);
    QCOMPARE(options.constFirst().constFirst().toString(), QStringLiteral("do logout"));
}


// Ctrl+, opens Settings at its first page and F1 at Support, each without
// the side navigation; Ctrl+J moves the keyboard to the rail's filter.
void tst_MainScreen::shortcutsOpenSettingsSupportAndTheFilter()
{
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    const auto settingsPage = [screen]() {
        auto *settings = screen->findChild<QQuickItem *>(QStringLiteral("settingsScreen"));
        return settings ? settings->property("page").toInt() : -1;
    };
    QTest::keyClick(m_window.get(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_COMPARE(settingsPage(), 0);
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    QTRY_COMPARE(settingsPage(), 1);
    QVERIFY(!screen->findChild<QObject *>(QStringLiteral("sideNav"))->property("visible").toBool());

    auto *filter = screen->findChild<QQuickItem *>(QStringLiteral("railFilter"));
    QVERIFY(filter);
    QVERIFY(!filter->hasActiveFocus());
    QTest::keyClick(m_window.get(), Qt::Key_J, Qt::ControlModifier);
    QTRY_VERIFY(filter->hasActiveFocus());
    QTest::keyClick(m_window.get(), Qt::Key_C);
    QTest::keyClick(m_window.get(), Qt::Key_A);
    QCOMPARE(filter->property("text").toString(), QStringLiteral("ca"));
}

// Each own row shows its state once, as the models give it: a sending
// message reads "(SENDING...)" after the name, with no time and no sent
// mark; a failed one "Not sent"; a sent one its time and the mark.
void tst_MainScreen::ownRowsShowTheirSendStateOnce()
{
    MessageModel::setSentMarkImage(QStringLiteral("ic_check_mark_timestamp_14_x_11"));
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("o-carl"), m_carl);
    const QList<QPair<QString, ZemvoMessageState>> states = {
        {QStringLiteral("o-sent"), MsgState_Sent}, {QStringLiteral("o-failed"), MsgState_Failed},
        {QStringLiteral("o-sending"), MsgState_Sending}};
    for (int i = 0; i < states.size(); ++i) {
        ZemvoOutbox *message = outbox(convo, states.at(i).first, states.at(i).second, int(base) + i,
                                      QStringLiteral("note %1").arg(i));
        message->isRead = true;
        convo->messages.insertItem(message->tMsgID.isEmpty() ? message->msgID : message->tMsgID, message);
    }
    ConvoListTest::setSortTime(convo, base + 2);
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
    QTRY_VERIFY(!shown(list, QStringLiteral("remainingTtl")).isEmpty());
    const QString sentTime = QDateTime::fromSecsSinceEpoch(base).toString(QStringLiteral("hh:mm"));
    QCOMPARE(texts(shown(list, QStringLiteral("messageTime"))), (QStringList{sentTime, QStringLiteral("Not sent")}));
    QCOMPARE(texts(shown(list, QStringLiteral("remainingTtl"))), QStringList{QStringLiteral("(SENDING...)")});
    // The sending row is the lowest; the mark is on the sent row only.
    const QList<QQuickItem *> marks = shown(list, QStringLiteral("sentMark"));
    QCOMPARE(marks.size(), 1);
    QVERIFY(marks.constFirst()->mapToScene(QPointF()).y() <
            shown(list, QStringLiteral("messageTime")).constLast()->mapToScene(QPointF()).y());
    QVERIFY(shown(list, QStringLiteral("remainingTtl")).constFirst()->mapToScene(QPointF()).y() >
            marks.constFirst()->mapToScene(QPointF()).y());
    MessageModel::setSentMarkImage(QString());
}

// A message taller than the list, sent from the composer, shows its end
// once it arrives as a row: what was just written, not its first lines.
void tst_MainScreen::tallSentMessageShowsItsEnd()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("e-carl"), m_carl);
    for (int i = 0; i < 30; ++i) {
        ZemvoInbox *earlier = ModelTest::inbox(convo, m_carl, QStringLiteral("e-%1").arg(i), int(base) + i,
                                               ModelTest::textBody(QStringLiteral("point %1").arg(i)), 1000);
        earlier->isRead = true;
        convo->messages.insertItem(earlier->msgID, earlier);
    }
    ConvoListTest::setSortTime(convo, base + 30);
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 30);
    QTRY_VERIFY(list->property("contentHeight").toReal() > list->height() + 20);
    auto *composer = screen->findChild<QQuickItem *>(QStringLiteral("composer"));
    QVERIFY(composer);
    const QString text = QStringLiteral("the minutes of the meeting, point by point, ").repeated(60) +
                         QStringLiteral("THE LAST LINE");
    const qreal composerHeight = composer->height();
    // Once scrolled back to older messages, once at the end: the user
    // writes many lines (the composer grows), sends (it shrinks again) and
    // the message arrives as a row after.
    for (bool scrolledBack : {true, false}) {
        const int before = list->property("count").toInt();
        composer->setHeight(composerHeight + 240);
        QCoreApplication::processEvents();
        if (scrolledBack)
            list->setProperty("contentY", list->property("originY"));
        QCoreApplication::processEvents();
        QCOMPARE(list->property("atYEnd").toBool(), !scrolledBack);
        QVERIFY(QMetaObject::invokeMethod(composer, "sent"));
        composer->setHeight(composerHeight);
        const QString id = QStringLiteral("e-mine%1").arg(before);
        convo->messages.insertItem(id, outbox(convo, id, MsgState_Sending, int(base) + before + 1, text));
        QTRY_COMPARE(list->property("count").toInt(), before + 1);
        QTRY_VERIFY2(list->property("atYEnd").toBool(), scrolledBack ? "scrolled back" : "at the end");
        QTest::qWait(50); // the row's late layout passes
        QVERIFY2(list->property("atYEnd").toBool(), scrolledBack ? "scrolled back" : "at the end");
    }
}

// Messages of one sender in a row are a group: only its first row names
// the sender; every row keeps its time. Another sender in between starts
// a new group.
void tst_MainScreen::consecutiveMessagesOfOneSenderAreGrouped()
{
    ZemvoConvo *convo = ConvoListTest::oneToOne(QStringLiteral("g-carl"), m_carl);
    const auto fromCarl = [&](const QString &id, int at) {
        ZemvoInbox *m = ModelTest::inbox(convo, m_carl, id, int(base) + at, ModelTest::textBody(id), 1000);
        m->isRead = true;
        convo->messages.insertItem(m->msgID, m);
    };
    fromCarl(QStringLiteral("g1"), 0);
    fromCarl(QStringLiteral("g2"), 1);
    ZemvoOutbox *mine = outbox(convo, QStringLiteral("g3"), MsgState_Sent, int(base) + 2, QStringLiteral("g3"));
    convo->messages.insertItem(QStringLiteral("g3"), mine);
    fromCarl(QStringLiteral("g4"), 3);
    fromCarl(QStringLiteral("g5"), 4);
    ConvoListTest::setSortTime(convo, base + 4);
    QQuickItem *screen = showMainScreen();
    QVERIFY(screen);
    QVERIFY(m_controller->activateConvo(convo->vGroupID));
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("messageListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 5);
    QTRY_COMPARE(shown(list, QStringLiteral("messageTime")).size(), 5);
    // Carl by his display name; a sender without one by the user ID.
    QCOMPARE(texts(shown(list, QStringLiteral("messageSender"))),
             (QStringList{QStringLiteral("Carl"), QStringLiteral("me"), QStringLiteral("Carl")}));
}

// The window's screens draw their icons through the standard icon
// provider, never as text glyphs (a telephone or a cross as a character
// looks different on every system and may be missing from its fonts):
// no button text is a lone symbol, and every icon a screen names is
// served at the plain and the double scale, in the colour asked for.
void tst_MainScreen::iconsAreDrawnByTheIconProvider()
{
    const QRegularExpression glyph(QStringLiteral(R"re(\btext:\s*(?:[^\n"]*\?\s*)?"((?:\\u[0-9A-Fa-f]{4}){1,2}|[^\w\s"\\])"[ \t]*$)re"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpression key(QStringLiteral(R"re("(ic_[a-z0-9_]+)")re"));
    QStringList glyphs;
    QSet<QString> keys;
    QDirIterator files(QStringLiteral(":/qml"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = glyph.globalMatch(source); match.hasNext();)
            glyphs << file.fileName() + QStringLiteral(": ") + match.next().captured(1);
        if (!source.contains(QStringLiteral("Theme.icon(")))
            continue;
        for (auto match = key.globalMatch(source); match.hasNext();)
            keys << match.next().captured(1);
    }
    QVERIFY2(glyphs.isEmpty(), qPrintable(glyphs.join(QStringLiteral(", "))));
    for (const char *name : {"ic_local_phone_black_24_px", "ic_close", "ic_back", "ic_emoji", "ic_info", "ic_add",
                             "ic_mic", "ic_location", "ic_attach", "ic_star_mini_off"})
        QVERIFY2(keys.contains(QLatin1String(name)), name);
    auto *provider = dynamic_cast<QQuickImageProvider *>(m_engine->imageProvider(QStringLiteral("standardiconprovider")));
    QVERIFY(provider);
    for (const QString &name : qAsConst(keys)) {
        for (int scale : {1, 2}) {
            QSize size;
            const QImage icon = provider->requestImage(name + QStringLiteral(":#ba6400:%1").arg(scale), &size, QSize());
            QVERIFY2(!icon.isNull(), qPrintable(name));
            QCOMPARE(icon.size(), QSize(24, 24) * scale);
            // Painted in the colour, its shape kept in the alpha: the most
            // opaque pixel is the colour's, at full strength (a faint icon
            // stays faint in every colour).
            QRgb strongest = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (qAlpha(icon.pixel(x, y)) > qAlpha(strongest))
                        strongest = icon.pixel(x, y);
            QVERIFY2(qAlpha(strongest) == 255, qPrintable(name + QStringLiteral(" %1").arg(qAlpha(strongest))));
            const QColor painted = QColor::fromRgb(strongest);
            QVERIFY2(painted.name() == QStringLiteral("#ba6400"), qPrintable(name + QStringLiteral(" ") + painted.name()));
        }
    }
}


QTEST_MAIN(tst_MainScreen)
#include "tst_MainScreen.moc"
