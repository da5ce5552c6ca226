// Shortcuts from real key presses on an offscreen window: which signals
// each combination emits, that presses reach the window all the same, that
// only the watched window counts, and the stack of items on top.
#include "KeyboardShortcutHelper.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

namespace {

// Counts the presses that reach it, after every filter.
class KeyWindow : public QWindow
{
public:
    // Non-modifier key codes in order of arrival. Both windows live as long as the test object, so
    // a test that reads this list clears it first.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // A Ctrl+M click from Qt Test arrives as a press of Control followed by a press of M.
        // Dropping the modifiers leaves one entry per click, so the tests can compare plain lists.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys.append(key);
    }
};

// One spy per signal of the helper; names() lists those that fired.
class AllSignals
{
public:
    // Listening starts here, so an instance must be built before the press it is to observe; what
    // the helper emitted earlier is not seen.
    explicit AllSignals(KeyboardShortcutHelper *helper)
    {
        const QMetaObject *meta = helper->metaObject();
        // Starting at methodOffset() leaves out the signals inherited from QObject, such as
        // destroyed and objectNameChanged, and keeps signalCount() to the helper's own.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // The leading "2" is the mark the SIGNAL() macro puts before a signature; QSignalSpy's
            // string constructor does not accept a signature without it.
            const QByteArray signature = "2" + method.methodSignature();
            // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds
            // pointers. Name and spy are added together and share an index.
            m_spies.emplace_back(std::make_unique<QSignalSpy>(helper, signature.constData()));
            m_names.append(QString::fromLatin1(method.name()));
        }
    }
    int signalCount() const { return int(m_spies.size()); }
    // The result follows the order of declaration in the helper, not the order of emission, and a
    // signal appears once for each time it fired: two accept signals give "accept" twice. A double
    // emission therefore fails an exact comparison.
    QStringList names() const
    {
        QStringList fired;
        for (size_t i = 0; i < m_spies.size(); ++i)
            for (int n = 0; n < m_spies[i]->count(); ++n)
                fired.append(m_names[int(i)]);
        return fired;
    }
    // The arguments of the first emission. An unknown name, a signal that did not fire and a
    // signal without arguments all give the same empty list.
    QList<QVariant> arguments(const QString &name) const
    {
        const int i = m_names.indexOf(name);
        return i < 0 || m_spies[size_t(i)]->isEmpty() ? QList<QVariant>() : m_spies[size_t(i)]->first();
    }
    void clear()
    {
        for (auto &spy : m_spies)
            spy->clear();
    }

private:
    // Runs parallel to m_names: the spy at index i belongs to the name at index i.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
    QStringList m_names;
};

} // namespace

// Qt Test runs the slots in the order declared, on one object, so the windows, their recorded keys
// and the helper's stack carry over from test to test.
class TestKeyboardShortcutHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyTable_data();
    void keyTable();
    void twoSignalPressesKeepTheirOrder();
    void pressesAreNeverSwallowed();
    void autoRepeatIsIgnored();
    void otherWindowsAreLeftAlone();
    void topLevelStack();
    void resetEmptiesTheStack();

private:
    KeyWindow m_window;
    KeyWindow m_other;
    // Declared after the windows and so destroyed before them: the watched window outlives the
    // helper that watches it.
    KeyboardShortcutHelper m_helper;
};

void TestKeyboardShortcutHelper::initTestCase()
{
    m_window.resize(200, 200);
    m_window.show();
    m_other.resize(200, 200);
    m_other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    QVERIFY(QTest::qWaitForWindowExposed(&m_other));
    m_helper.setWatchedWindow(&m_window);
    // A filter on the application sees the events of every object before the object itself does,
    // those of m_other included. That is why the helper has to tell the windows apart.
    qApp->installEventFilter(&m_helper);
    // The rows of keyTable_data() name 50 different signals between them. A signal added to the
    // helper or taken from it stops the run here until the table and this number are brought in
    // line.
    QCOMPARE(AllSignals(&m_helper).signalCount(), 50);
}

void TestKeyboardShortcutHelper::keyTable_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("fired");
    // Plain ints, because the modifiers travel through an int column; keyTable() turns them back
    // into flags.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    struct Row {
        const char *name;
        int modifiers;
        int key;
        QStringList fired;
    };
    // Each row lists everything its press may fire, so an empty list demands silence: Shift+Up has
    // one although Shift+Down does not. The order within a list is free, as keyTable() sorts
    // before comparing.
    const Row rows[] = {
        {"Esc", none, Qt::Key_Escape, {"hideWindow"}},
        {"Return", none, Qt::Key_Return, {"accept"}},
        {"Enter", none, Qt::Key_Enter, {"accept"}},
        {"Tab", none, Qt::Key_Tab, {"switchTab"}},
        {"PageUp", none, Qt::Key_PageUp, {"movePageUp"}},
        {"PageDown", none, Qt::Key_PageDown, {"movePageDown"}},
        {"Up", none, Qt::Key_Up, {"scrollMessagesUp"}},
        {"Down", none, Qt::Key_Down, {"scrollMessagesDown"}},
        {"7", none, Qt::Key_7, {"number"}},
        {"M", none, Qt::Key_M, {"toggleMute"}},
        {"V", none, Qt::Key_V, {"toggleVideo"}},
        {"S", none, Qt::Key_S, {"toggleScreenShare"}},
        {"F1", none, Qt::Key_F1, {"openSupport"}},
        {"Alt+Up", alt, Qt::Key_Up, {"selectRoomUp"}},
        {"Alt+Down", alt, Qt::Key_Down, {"selectRoomDown"}},
        {"Shift+Down", shift, Qt::Key_Down, {"jumpMessagesDown"}},
        {"Shift+Up", shift, Qt::Key_Up, {}},
        {"Shift+Alt+Up", shift | alt, Qt::Key_Up, {"selectConvoUp"}},
        {"Shift+Alt+Down", shift | alt, Qt::Key_Down, {"selectConvoDown"}},
        {"Ctrl+/", ctrl, Qt::Key_Slash, {"openNavMenu"}},
        {"Ctrl+,", ctrl, Qt::Key_Comma, {"openSettings"}},
        {"Ctrl+'", ctrl, Qt::Key_Apostrophe, {"openAdminConsole"}},
        {"Ctrl+F", ctrl, Qt::Key_F, {"showSearchPanel"}},
        {"Ctrl+Up", ctrl, Qt::Key_Up, {"editLastMessage"}},
        {"Ctrl+Down", ctrl, Qt::Key_Down, {"recallLastMessage"}},
        {"Ctrl++", ctrl, Qt::Key_Plus, {"showPlusMenu", "showInviteToCall"}},
        {"Ctrl+=", ctrl, Qt::Key_Equal, {"showPlusMenu", "showInviteToCall"}},
        {"Ctrl+M", ctrl, Qt::Key_M, {"manageRoomGroupConvo", "muteAll"}},
        {"Ctrl+D", ctrl, Qt::Key_D, {"deleteRoom"}},
        {"Ctrl+L", ctrl, Qt::Key_L, {"leaveRoom"}},
        {"Ctrl+K", ctrl, Qt::Key_K, {"startCall"}},
        {"Ctrl+[", ctrl, Qt::Key_BracketLeft, {"showQuickResponses"}},
        {"Ctrl+J", ctrl, Qt::Key_J, {"jumpToConvoFilter"}},
        {"Ctrl+E", ctrl, Qt::Key_E, {"viewConvoParticipants"}},
        {"Ctrl+P", ctrl, Qt::Key_P, {"viewPinnedFiles"}},
        {"Ctrl+Alt+Left", ctrl | alt, Qt::Key_Left, {"jumpToBeginningMessageEntry"}},
        {"Ctrl+Alt+Right", ctrl | alt, Qt::Key_Right, {"jumpToEndMessageEntry"}},
        {"Ctrl+Shift+F", ctrl | shift, Qt::Key_F, {"showSearchPanelStarredOnly"}},
        {"Ctrl+Shift+G", ctrl | shift, Qt::Key_G, {"createGroup"}},
        {"Ctrl+Shift+\\", ctrl | shift, Qt::Key_Backslash, {"showEmojiSelection"}},
        {"Ctrl+Shift+|", ctrl | shift, Qt::Key_Bar, {"showEmojiSelection"}},
        {"Ctrl+Shift+V", ctrl | shift, Qt::Key_V, {"startRecordVoiceMemo"}},
        {"Ctrl+Shift+E", ctrl | shift, Qt::Key_E, {"showContactsContacts"}},
        {"Ctrl+Shift+D", ctrl | shift, Qt::Key_D, {"showContactsDirectory"}},
        {"Ctrl+Shift+R", ctrl | shift, Qt::Key_R, {"createRoom"}},
        {"Ctrl+Shift+M", ctrl | shift, Qt::Key_M, {"createConvo"}},
        {"Ctrl+Shift+P", ctrl | shift, Qt::Key_P, {"togglePresence"}},
        {"Ctrl+Shift+U", ctrl | shift, Qt::Key_U, {"showUploadDialog"}},
        {"Ctrl+Shift+L", ctrl | shift, Qt::Key_L, {"shareLocation"}},
        {"Ctrl+Shift+X", ctrl | shift, Qt::Key_X, {"strikeThrough"}},
        {"Ctrl+Shift+C", ctrl | shift, Qt::Key_C, {"codeBlock"}},
        {"Ctrl+Shift+I", ctrl | shift, Qt::Key_I, {"code"}},
        // Combinations without a row.
        {"Shift+7", shift, Qt::Key_7, {}},
        {"Ctrl+7", ctrl, Qt::Key_7, {}},
        {"Shift+M", shift, Qt::Key_M, {}},
        {"Alt+M", alt, Qt::Key_M, {}},
        {"Ctrl+Shift+Alt+M", ctrl | shift | alt, Qt::Key_M, {}},
        {"Ctrl+Shift+Alt+Up", ctrl | shift | alt, Qt::Key_Up, {}},
        {"Ctrl+Alt+Up", ctrl | alt, Qt::Key_Up, {}},
        {"Ctrl+Q", ctrl, Qt::Key_Q, {}},
        {"plain letter", none, Qt::Key_A, {}},
        // Meta is not looked at.
        {"Meta+Esc", int(Qt::MetaModifier), Qt::Key_Escape, {"hideWindow"}},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.modifiers << row.key << row.fired;
}

void TestKeyboardShortcutHelper::keyTable()
{
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(QStringList, fired);
    // New spies for each row, so nothing fired by the row before is counted.
    AllSignals all(&m_helper);
    // The modifiers are pressed as keys of their own first: the Ctrl+Shift+F row also sends
    // Control and Shift alone. Those presses must fire nothing, or the comparison below finds
    // extra names.
    QTest::keyClick(&m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QStringList names = all.names();
    // names() comes in declaration order and the table in any order, so both are sorted. Which
    // signal of a pair comes first is left to twoSignalPressesKeepTheirOrder().
    names.sort();
    fired.sort();
    QCOMPARE(names, fired);
    // The signal carries the digit itself, 7, and not the key code of Key_7, which is 55. The
    // second condition skips the Shift+7 and Ctrl+7 rows, which fire nothing and have no arguments
    // to look at.
    if (key == Qt::Key_7 && fired == QStringList{"number"})
        QCOMPARE(all.arguments("number"), (QList<QVariant>{7}));
}

// The call controls and the conversation header each take one of the
// two; the order is fixed.
void TestKeyboardShortcutHelper::twoSignalPressesKeepTheirOrder()
{
    QStringList order;
    // Makes a slot that appends its own name. AllSignals would not do here, since it loses the
    // order between different signals.
    auto record = [&order](const char *name) { return [&order, name] { order.append(name); }; };
    // Each signal has a single slot and all run directly in this thread, so the order recorded is
    // that of emission; the order of these connect calls plays no part.
    QList<QMetaObject::Connection> connections{
        connect(&m_helper, &KeyboardShortcutHelper::muteAll, this, record("muteAll")),
        connect(&m_helper, &KeyboardShortcutHelper::manageRoomGroupConvo, this, record("manageRoomGroupConvo")),
        connect(&m_helper, &KeyboardShortcutHelper::showPlusMenu, this, record("showPlusMenu")),
        connect(&m_helper, &KeyboardShortcutHelper::showInviteToCall, this, record("showInviteToCall")),
    };
    QTest::keyClick(&m_window, Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(&m_window, Qt::Key_Equal, Qt::ControlModifier);
    // The slots hold a reference to the local list, and m_helper goes on emitting in later tests,
    // so the connections must end before this function does.
    for (const auto &c : connections)
        disconnect(c);
    QCOMPARE(order, (QStringList{"muteAll", "manageRoomGroupConvo", "showPlusMenu", "showInviteToCall"}));
}

void TestKeyboardShortcutHelper::pressesAreNeverSwallowed()
{
    // The rows of keyTable() have left their keys here.
    m_window.keys.clear();
    QSignalSpy accept(&m_helper, &KeyboardShortcutHelper::accept);
    QTest::keyClick(&m_window, Qt::Key_Return);
    QTest::keyClick(&m_window, Qt::Key_M, Qt::ControlModifier);
    // Ctrl+Q has no shortcut, while Return and Ctrl+M do; handled and unhandled presses must both
    // arrive.
    QTest::keyClick(&m_window, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(accept.count(), 1);
    QCOMPARE(m_window.keys, (QList<int>{Qt::Key_Return, Qt::Key_M, Qt::Key_Q}));
}

// A key held down: the first press counts, its repeats do not.
void TestKeyboardShortcutHelper::autoRepeatIsIgnored()
{
    QSignalSpy hide(&m_helper, &KeyboardShortcutHelper::hideWindow);
    for (const bool repeat : {false, true, true, true}) {
        // Built by hand because keyClick() makes fresh presses only; the last argument marks the
        // event as a repeat. sendEvent() still passes through the application's filters, and it
        // returns after delivery, so the count can be read at once.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&m_window, &press);
    }
    QCOMPARE(hide.count(), 1);
}

void TestKeyboardShortcutHelper::otherWindowsAreLeftAlone()
{
    AllSignals all(&m_helper);
    m_other.keys.clear();
    QTest::keyClick(&m_other, Qt::Key_Escape);
    QTest::keyClick(&m_other, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(all.names(), QStringList());
    // Ignored by the helper, yet both presses were delivered to their own window.
    QCOMPARE(m_other.keys.size(), 2);
    // Installed like m_helper but never given a window to watch: it must stay silent for every
    // window, not react to all of them.
    KeyboardShortcutHelper unwatched;
    qApp->installEventFilter(&unwatched);
    AllSignals none(&unwatched);
    QTest::keyClick(&m_window, Qt::Key_Escape);
    QCOMPARE(none.names(), QStringList());
}

// The item registered last is on top, and an unregistered one leaves only after
// kUnregisterDelayMs. The checks after an unregister therefore wait with the event loop running.
void TestKeyboardShortcutHelper::topLevelStack()
{
    QQuickItem a;
    QQuickItem b;
    QVERIFY(!m_helper.isTopLevel(&a));
    m_helper.unregisterTopLevelItem(&a); // empty stack: nothing happens
    // Lets a removal left over from the empty stack run out now, before a is registered and could
    // be hit by it.
    QTest::qWait(KeyboardShortcutHelper::kUnregisterDelayMs + 50);
    m_helper.registerTopLevelItem(&a);
    m_helper.registerTopLevelItem(&b);
    QVERIFY(m_helper.isTopLevel(&b));
    QVERIFY(!m_helper.isTopLevel(&a));
    m_helper.unregisterTopLevelItem(&b);
    // The press that hid b is still b's for a moment.
    QVERIFY(m_helper.isTopLevel(&b));
    QTRY_VERIFY_WITH_TIMEOUT(m_helper.isTopLevel(&a), 1000);
    // Twice on the stack, one unregister removes both.
    m_helper.registerTopLevelItem(&b);
    // The stack is now a, b, b. If only one b went, the other would still cover a and the wait
    // below would fail.
    m_helper.registerTopLevelItem(&b);
    m_helper.unregisterTopLevelItem(&b);
    QTRY_VERIFY_WITH_TIMEOUT(m_helper.isTopLevel(&a), 1000);
    m_helper.unregisterTopLevelItem(&b); // not on the stack
    m_helper.unregisterTopLevelItem(&a);
    // Also leaves the stack empty for the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!m_helper.isTopLevel(&a), 1000);
}

// The delayed removal belongs to its helper: a helper gone first drops it.
void TestKeyboardShortcutHelper::resetEmptiesTheStack()
{
    QQuickItem a;
    m_helper.registerTopLevelItem(&a);
    // Unlike unregistering, this works at once: the next line checks without a wait.
    m_helper.reset();
    QVERIFY(!m_helper.isTopLevel(&a));
    {
        KeyboardShortcutHelper shortLived;
        shortLived.registerTopLevelItem(&a);
        shortLived.unregisterTopLevelItem(&a);
    }
    // shortLived died with its removal still pending. Waiting past the delay gives a timer that
    // had outlived it the chance to fire inside this test.
    QTest::qWait(KeyboardShortcutHelper::kUnregisterDelayMs + 50);
}

// The application is created before the test object, which matters because the QWindow members
// need a QGuiApplication when they are constructed.
QTEST_MAIN(TestKeyboardShortcutHelper)
#include "tst_KeyboardShortcutHelper.moc"
