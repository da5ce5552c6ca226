// The conversation backup over a real SQLCipher store and a real core
// session: what a device backup carries of the stored conversations and
// messages, that a restore gives the same rows back, and that a backup
// with any record that cannot be restored leaves the store exactly as it
// was (nothing half restored).
#include "ConvoTestStart.h"

#include "ConvoBackup.pb.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoBackup.h"
#include "ZemvoConvoList.h"
#include "ZemvoGroupControlSyncMgr.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoPlatformTexts.h"

#include <QtTest>

using namespace ZemvoCore;
using ConvoTest::scalar;

namespace {

// The first letter of an id matters: badRecordRestoresNothing puts an id starting with S- into a
// one-to-one record and expects it to be refused as a room or group. The two direct ids therefore
// start with O- and the room id with S-.
const QString kDirect = QStringLiteral("O-backup-bob");
const QString kSecond = QStringLiteral("O-backup-cat");
const QString kRoom = QStringLiteral("S-backup-plans");

// The stored messages of a conversation, as comparable text, oldest first.
QStringList messageRows(const QString &vGroupID)
{
    QStringList rows;
    // The lock is declared before the query, so it is released only after the query has been
    // destroyed; the whole read runs under the database mutex.
    QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
    QSqlQuery query(ZemvoDBAdapter::getDatabase());
    // The id comes first and the columns are later joined with '|', which the patterns in
    // deviceBackupRestoresTheSameRows rely on. The hex() turns the body bytes into text that
    // compares exactly, whatever the body holds.
    query.prepare(QStringLiteral("SELECT msgID, class, type, timestamp, usec, hex(bodyData), state, senderUserID, "
                                 "destructTime, bor, isMsgStarred FROM Zemvo_Message WHERE vGroupID = ? "
                                 "ORDER BY timestamp, usec"));
    query.addBindValue(vGroupID);
    // A failed query yields one line of text instead of an empty list, so a check that expects no
    // rows cannot pass by accident.
    if (!query.exec())
        return {QStringLiteral("query failed")};
    while (query.next()) {
        QStringList fields;
        // The bound is the number of columns selected above; a column added there is compared only
        // if this is raised too.
        for (int i = 0; i < 11; ++i)
            fields << query.value(i).toString();
        rows << fields.join('|');
    }
    return rows;
}

// Counts the whole table, not one id, so a conversation stored under an unexpected id shows up as
// well. The exact counts in the tests hold because cleanup() leaves the table empty.
int convoRows()
{
    return int(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_Convo")));
}

} // namespace

class tst_ZemvoConvoBackup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once before the tests, cleanup() after each test function and
    // each data row, even a failed one, and cleanupTestCase() once at the end. A slot ending in
    // _data feeds the slot of the same name.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void deviceBackupRestoresTheSameRows();
    void serverBackupCarriesNoMessages();
    void badRecordRestoresNothing_data();
    void badRecordRestoresNothing();
    void storedConversationIsKept();
    void roomKeepsItsControlHistory_data();
    void roomKeepsItsControlHistory();

private:
    // Returns null when the rows could not be stored, because QVERIFY returns without a value and
    // cannot be used in a function that returns one. Callers check the pointer.
    ZemvoConvo *directWithHistory(const QString &vGroupID, ZemvoUser *other);

    QTemporaryDir m_dir;
    EnvironmentMgr *m_environment = nullptr;
    ZemvoUser *m_bob = nullptr;
    ZemvoUser *m_cat = nullptr;
};

void tst_ZemvoConvoBackup::initTestCase()
{
    // serverBackupCarriesNoMessages expects exactly these two texts back, in the backup and joined
    // by a comma in the result.
    ZemvoPlatformTexts::set(QStringLiteral("Windows"), QStringLiteral("v5.98.4 build 1"));
    if (!ConvoTest::signIn(m_dir, ZemvoEditionEnterprise, m_environment, QStringLiteral("ann"),
                           [](EnvironmentMgr &environment) {
                               // The conversations here use 3600, well below this limit. The limit
                               // of 0 on the next line does not cut their bor:
                               // deviceBackupRestoresTheSameRows still gets 30 back.
                               environment.setMaxMessageTTL(604800);
                               environment.setMaxMessageBOR(0);
                           }))
        return;
    QVERIFY(getSelfUser());
    m_bob = ConvoTest::user(QStringLiteral("bob"));
    m_cat = ConvoTest::user(QStringLiteral("cat"));
    QVERIFY(m_bob && m_cat);
}

void tst_ZemvoConvoBackup::cleanup()
{
    // Conversations are looked up again by id because a test may have deleted, restored or never
    // made them; an id that is not found is skipped.
    for (const QString &id : {kDirect, kSecond}) {
        if (ZemvoConvo *convo = getConvoWithVGroupID(id))
            deleteConvoEverywhere(convo, ZemvoConvo::OneToOneDeleted, true);
    }
    if (ZemvoConvo *room = getConvoWithVGroupID(kRoom))
        deleteConvoEverywhere(room, ZemvoConvo::RoomDeleted, true);
    QCOMPARE(convoRows(), 0);
}

void tst_ZemvoConvoBackup::cleanupTestCase()
{
    // The environment is deleted last, so neither the sign-out nor the removal of the hooks runs
    // with it already gone.
    RowTest::signOut();
    ConvoTest::removeHooks();
    delete m_environment;
}

// A pinned one-to-one conversation with a received and a sent message that
// travel, and a waiting outbox and an undownloaded inbox that do not.
ZemvoConvo *tst_ZemvoConvoBackup::directWithHistory(const QString &vGroupID, ZemvoUser *other)
{
    auto *convo = new ZemvoConvo(vGroupID, QString(), {other}, 3600, ZemvoConvo::OneToOne, true, 30, false);
    convo->setPinned(true);
    // This read point lies between the received message (1700000000) and the sent one
    // (1700000200), so the received one counts as read after a restore.
    convo->lastReadTimestamp = 1700000100LL * 1000000;
    // The 123 microseconds are there to be lost: the backup carries 1700000300 in whole seconds,
    // and the restored value is exactly that times 1000000.
    convo->lastSortingTimestamp = 1700000300LL * 1000000 + 123;
    convo->setModified(true);
    convo->Save();
    ConvoTest::Row received = ConvoTest::row(vGroupID + "-in", convo->id(), vGroupID, 1700000000, 1000);
    // Unlike the conversation's sorting time, a message time keeps its microseconds: the backup is
    // expected to hold 1700000000 * 1000000 + 250.
    received.usec = 250;
    received.bodyData = "received body";
    received.senderUserID = other->userIDHash;
    // The message's own time plus its ttl: 1700000000 + 3600.
    received.destructTime = 1700003600;
    received.ttl = 3600;
    ConvoTest::Row sent = ConvoTest::row(vGroupID + "-out", convo->id(), vGroupID, 1700000200, 1000);
    sent.msgClass = 2;
    sent.state = MsgState_Sent;
    sent.bodyData = "sent body";
    sent.senderUserID = getSelfUser()->userIDHash;
    ConvoTest::Row waiting = ConvoTest::row(vGroupID + "-wait", convo->id(), vGroupID, 1700000250, 1000);
    waiting.msgClass = 2;
    waiting.state = MsgState_Waiting;
    ConvoTest::Row stub = ConvoTest::row(vGroupID + "-stub", convo->id(), vGroupID, 1700000260, 1000);
    stub.state = MsgState_NotSet;
    stub.senderUserID = other->userIDHash;
    if (!ConvoTest::storeRows({received, sent, waiting, stub}))
        return nullptr;
    return convo;
}

void tst_ZemvoConvoBackup::deviceBackupRestoresTheSameRows()
{
    ZemvoConvo *convo = directWithHistory(kDirect, m_bob);
    QVERIFY(convo);
    ConvoBackup backup;
    ZemvoConvoBackupResult filled;
    // The third argument comes back as the backup's version(), as the server backup test shows
    // with 1800000000. Of the four stored rows two are counted below.
    QVERIFY(fillConvoBackup(&backup, false, 1, true, filled));
    QVERIFY(filled.success);
    QCOMPARE(filled.oneToOneConvos, 1);
    QCOMPARE(filled.messages, 2);
    QCOMPARE(backup.convos_size(), 1);
    const ConvoBackup_ConvoInfo &info = backup.convos(0);
    QCOMPARE(info.lastupdatetimestamp(), quint64(1700000300));
    QVERIFY(info.privateproperties().pinned());
    // People are named by their server hash here, not by the userIDHash kept in the stored rows,
    // so a restore has to map each one back to a known contact.
    QCOMPARE(info.participants(0).idhash(), m_bob->getServerIDHash().toStdString());
    QCOMPARE(info.messages(0).identifier(), (kDirect + "-out").toStdString()); // newest first
    QCOMPARE(info.messages(1).timestamp(), quint64(1700000000) * 1000000 + 250);
    QCOMPARE(info.messages(0).usersender(), getSelfUser()->getServerIDHash().toStdString());

    // Taken before the delete, and only for the rows that travel. An id is followed directly by
    // the separator, as in "O-backup-bob-in|", so the pattern drops the "-wait" and "-stub" rows.
    const QStringList before = messageRows(kDirect).filter(QRegularExpression("-(in|out)\\|"));
    deleteConvoEverywhere(convo, ZemvoConvo::OneToOneDeleted, true);
    QCOMPARE(convoRows(), 0);

    ZemvoConvoBackupResult restored;
    QVERIFY(restoreConvoBackup(backup, restored, false));
    QVERIFY2(restored.success, qPrintable(restored.errorText));
    QCOMPARE(restored.oneToOneConvos, 1);
    QCOMPARE(restored.messages, 2);
    ZemvoConvo *back = getConvoWithVGroupID(kDirect);
    QVERIFY(back && back->id() > 0);
    QVERIFY(back->isPinned());
    QCOMPARE(back->lastSortingTimestamp, 1700000300LL * 1000000);
    QCOMPARE(back->destructTime, 3600);
    QCOMPARE(back->bor, 30);
    QCOMPARE(back->messages.count(), 2);
    QCOMPARE(back->unreadMessages, 0); // the received one is older than the last read
    // The rows as they were, restored messages in the ready state.
    QStringList expected = before;
    // The separators on both sides limit the change to a field that is exactly 4, the state of the
    // sent row; a 4 inside a timestamp or a hex body stays as it is.
    expected.replaceInStrings(QRegularExpression("\\|4\\|"), "|1|");
    QCOMPARE(messageRows(kDirect), expected);
    // A device linked from this one gets the restored sent message too.
    ConvoBackup again;
    ZemvoConvoBackupResult refilled;
    // The sent row is now stored with state 1 instead of 4, so filling a backup must not depend on
    // the sent state alone to recognise it.
    QVERIFY(fillConvoBackup(&again, false, 1, true, refilled));
    QCOMPARE(refilled.messages, 2);
    QCOMPARE(again.convos(0).messages(0).identifier(), (kDirect + "-out").toStdString());
}

void tst_ZemvoConvoBackup::serverBackupCarriesNoMessages()
{
    // The conversation does have messages in the store, so the zero counts below come from how the
    // backup is filled, not from an empty history.
    QVERIFY(directWithHistory(kDirect, m_bob));
    ConvoBackup backup;
    ZemvoConvoBackupResult result;
    QVERIFY(fillConvoBackup(&backup, true, 1800000000, false, result));
    QCOMPARE(backup.version(), quint64(1800000000));
    QCOMPARE(backup.platformname(), std::string("Windows"));
    QCOMPARE(backup.platformversion(), std::string("v5.98.4 build 1"));
    QCOMPARE(result.platform, QStringLiteral("Windows, v5.98.4 build 1"));
    QCOMPARE(backup.convos_size(), 1);
    QCOMPARE(backup.convos(0).messages_size(), 0);
    QCOMPARE(result.messages, 0);
}

// A valid conversation first, then a record that cannot be restored: the
// first must not stay behind either.
void tst_ZemvoConvoBackup::badRecordRestoresNothing_data()
{
    // The fault text selects the branch in the test that spoils the record; the error is compared
    // as a whole, including the ids it names, so both must change together.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown participant")
        << "participant" << "Participant could not be found in contacts, ignoring convo. Convo = O-backup-cat, UserHash = 00ff";
    QTest::newRow("room id in a one-to-one record")
        << "roomId" << "Invalid convo type for convo info, room/group detected, ignoring convo. Convo = S-backup-cat";
    QTest::newRow("no settings") << "settings" << "Convo Settings missing from 1:1 conversation, ignoring convo.";
    QTest::newRow("unknown sender") << "sender" << "Message sender not found in contacts.";
    QTest::newRow("room without state") << "roomState" << "Room State missing from room conversation, ignoring room.";
}

void tst_ZemvoConvoBackup::badRecordRestoresNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    ZemvoConvo *convo = directWithHistory(kDirect, m_bob);
    QVERIFY(convo);
    ConvoBackup backup;
    ZemvoConvoBackupResult filled;
    QVERIFY(fillConvoBackup(&backup, false, 1, true, filled));
    // Without this delete the first record would be passed over as already stored, and the empty
    // table expected at the end would prove nothing.
    deleteConvoEverywhere(convo, ZemvoConvo::OneToOneDeleted, true);

    // The assignment below is a deep copy, so spoiling the second record leaves the first one
    // valid.
    ConvoBackup_ConvoInfo *bad = backup.add_convos();
    *bad = backup.convos(0);
    // For the room without state this record stays unspoiled and the fault sits in the rooms list,
    // so the failure must also undo conversations from the other list.
    bad->set_vgroupid(kSecond.toStdString());
    if (fault == "participant")
        bad->mutable_participants(0)->set_idhash("00ff");
    else if (fault == "roomId")
        bad->set_vgroupid("S-backup-cat");
    else if (fault == "settings")
        bad->clear_settings();
    else if (fault == "sender")
        bad->mutable_messages(0)->set_usersender("00ff");
    else if (fault == "roomState")
        backup.add_rooms()->set_vgroupid("S-backup-room");

    ZemvoConvoBackupResult result;
    QVERIFY(!restoreConvoBackup(backup, result, false));
    QVERIFY(!result.success);
    QCOMPARE(result.errorText, error);
    QCOMPARE(convoRows(), 0);
    QVERIFY(messageRows(kDirect).isEmpty());
    // The conversation must be gone from the list in memory too, not only from the tables.
    QVERIFY(!getConvoList()->getItem(kDirect));
}

void tst_ZemvoConvoBackup::storedConversationIsKept()
{
    ZemvoConvo *convo = directWithHistory(kDirect, m_bob);
    QVERIFY(convo);
    ConvoBackup backup;
    ZemvoConvoBackupResult result;
    QVERIFY(fillConvoBackup(&backup, false, 1, true, result));
    // Makes the backup differ from the store: had the restore overwritten the conversation,
    // destructTime would be 60 below instead of 3600.
    backup.mutable_convos(0)->mutable_settings()->set_ttl(60);
    const QStringList before = messageRows(kDirect);
    // A conversation that is already stored is no failure: the call succeeds and simply does not
    // count it as restored.
    QVERIFY(restoreConvoBackup(backup, result, false));
    QCOMPARE(result.oneToOneConvos, 0);
    QCOMPARE(convoRows(), 1);
    QCOMPARE(getConvoWithVGroupID(kDirect)->destructTime, 3600);
    QCOMPARE(messageRows(kDirect), before);
}

// A room travels with its control history (the create message bob sent,
// as its sync event): restored on a new device it is a synced room again,
// stored so, with an event that can be fetched again, and the device hands
// it on to the next one. The server's copy restores settings only.
void tst_ZemvoConvoBackup::roomKeepsItsControlHistory_data()
{
    QTest::addColumn<bool>("skipRoomState");
    QTest::newRow("device restore") << false;
    QTest::newRow("server copy") << true;
}

void tst_ZemvoConvoBackup::roomKeepsItsControlHistory()
{
    QFETCH(bool, skipRoomState);
    auto *room = new ZemvoConvo(kRoom, QStringLiteral("Plans"), {m_bob}, 3600, ZemvoConvo::Room, true, 0, true);
    room->Save();
    // The text has 21 characters and gets 11 dots, giving 32, the width to which the other ids of
    // the event are padded as well.
    const QString createID = QStringLiteral("S-backup-plans-create").leftJustified(32, '.');
    ConvoTest::Row create = ConvoTest::row(createID, room->id(), kRoom, 1700000000, 4001);
    create.senderUserID = m_bob->userIDHash;
    create.bodyData = "create body";
    QVERIFY(ConvoTest::storeRows({create}));
    auto event = std::make_shared<SyncMsgEvent>();
    // The event and the stored message share this id, which ties them together; the last check of
    // the test expects the message in the next backup to carry its control info.
    event->msgID = createID;
    event->msgKey = QByteArray(32, 'k');
    event->senderUserIDHash = m_bob->getServerIDHash().leftJustified(32, '0');
    event->senderAppIDHash = QStringLiteral("bob-app").leftJustified(32, '.');
    event->msgType = 4001;
    event->ctlMsgType = 1;
    event->timestamp = 1700000000;
    QVERIFY(room->addNonAuthoritativeCtlMessageEvent(event));

    ConvoBackup backup;
    ZemvoConvoBackupResult filled;
    QVERIFY(fillConvoBackup(&backup, false, 1, true, filled));
    QCOMPARE(backup.rooms_size(), 1);
    QCOMPARE(backup.rooms(0).controlinfo().responses_size(), 1);
    QCOMPARE(backup.rooms(0).controlinfo().responses(0).senderuser(), event->senderUserIDHash.toStdString());
    deleteConvoEverywhere(room, ZemvoConvo::RoomDeleted, true);
    QCOMPARE(convoRows(), 0);

    ZemvoConvoBackupResult restored;
    QVERIFY(restoreConvoBackup(backup, restored, skipRoomState));
    QVERIFY2(restored.success, qPrintable(restored.errorText));
    QCOMPARE(restored.rooms, 1);
    ZemvoConvo *back = getConvoWithVGroupID(kRoom);
    QVERIFY(back && back->id() > 0);
    QCOMPARE(back->getVGroupTag(), QStringLiteral("Plans"));
    // Counted by the restored conversation's own row, and before the branch, since both cases
    // check it: no event for the server copy, one for the device restore.
    const int stored = int(scalar(QStringLiteral("SELECT COUNT(*) FROM Zemvo_SyncMsgEvents WHERE convoID = %1")
                                      .arg(back->id())));
    ConvoBackup again;
    ZemvoConvoBackupResult refilled;
    QVERIFY(fillConvoBackup(&again, false, 1, true, refilled));
    if (skipRoomState) {
        QVERIFY(!back->hasRoomSyncEvents());
        QCOMPARE(stored, 0);
        QCOMPARE(again.rooms_size(), 0); // a room without history is not handed on
        return;
    }
    QVERIFY(back->hasRoomSyncEvents());
    QVERIFY(back->hasCompleteSyncEvents());
    QCOMPARE(back->syncMgr.events().first()->msgID, createID);
    QCOMPARE(stored, 1);
    QCOMPARE(again.rooms_size(), 1);
    // Comparing the serialized bytes covers every field of the control history at once, so
    // anything lost in storing and reloading the event would show.
    QCOMPARE(again.rooms(0).controlinfo().SerializeAsString(), backup.rooms(0).controlinfo().SerializeAsString());
    QCOMPARE(again.rooms(0).messages_size(), 1);
    QVERIFY(again.rooms(0).messages(0).has_controlinfo());
}

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_ZemvoConvoBackup)
#include "tst_zemvoconvobackup.moc"
