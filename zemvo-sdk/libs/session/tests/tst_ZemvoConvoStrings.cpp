// The conversation calls over a signed-in session with a real store and a
// server session joined to the organisation's side: conversation ids, the
// backup's restore text and upload answer, and the members whose signing
// key is unknown, and the one-to-one ids kept for a session.
#include "SessionTestAccount.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoMessageTargets.h"
#include "ZemvoOneToOneIds.h"
#include "ZemvoSession.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ZemvoCore;
using Session = ZemvoCore::ZemvoSession;

class tst_ZemvoConvoStrings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void vGroupIDs();
    void downloadStringReachesTheServer();
    void uploadAnswer_data();
    void uploadAnswer();
    void membersMissingSigningKey();
    // Last: it closes the session and signs in again.
    void oneToOneIdsFollowTheSession();

private:
    QTemporaryDir m_dir;
    Session::Ptr m_session;
    SessionTest::ServerPeer *m_peer = nullptr;
    ZemvoUser *m_carol = nullptr;
    ZemvoUser *m_dave = nullptr;
};

void tst_ZemvoConvoStrings::initTestCase()
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    SessionTest::Account account = SessionTest::generateAccount(QStringLiteral("erin@example.org"), deviceId);
    QVERIFY(SessionTest::createStore(account));
    m_session = Session::login(new ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    m_peer = new SessionTest::ServerPeer;
    m_peer->install();
    QVERIFY(SessionTest::joinServerSession(m_session->handle(), *m_peer));
    m_carol = ZemvoMessageTargets::findOrCreateUser(QStringLiteral("carol@example.org"));
    m_dave = ZemvoMessageTargets::findOrCreateUser(QStringLiteral("dave@example.org"));
    QVERIFY(m_carol && m_dave);
    m_carol->Save();
    m_dave->Save();
}

void tst_ZemvoConvoStrings::cleanupTestCase()
{
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
    delete m_peer;
    zemvoCryptoSetServerKeys(nullptr);
}

void tst_ZemvoConvoStrings::vGroupIDs()
{
    const QRegularExpression random(QStringLiteral("^[SG][0-9a-f]{64}$"));
    int status = 0;
    const QString room = ZemvoConvoStrings::coreGenerateVGroupID({m_carol}, true, status);
    QCOMPARE(status, 1);
    QVERIFY(room.startsWith('S') && random.match(room).hasMatch());
    const QString group = ZemvoConvoStrings::coreGenerateVGroupID({m_carol, m_dave}, false, status);
    QCOMPARE(status, 1);
    QVERIFY(group.startsWith('G') && random.match(group).hasMatch());
    QVERIFY(group != ZemvoConvoStrings::coreGenerateVGroupID({m_carol, m_dave}, false, status));
    // One-to-one ids are the same every time: both ends compute them.
    const QString oneToOne = ZemvoConvoStrings::coreGenerateVGroupID({m_carol}, false, status);
    QVERIFY(oneToOne.startsWith('O'));
    QCOMPARE(ZemvoConvoStrings::coreGenerateVGroupID({m_carol}, false, status), oneToOne);
    QVERIFY(oneToOne != ZemvoConvoStrings::coreGenerateVGroupID({m_dave}, false, status));
    // A user that has no record gives nothing.
    ZemvoUser blank;
    QCOMPARE(ZemvoConvoStrings::coreGenerateVGroupID({m_carol, &blank}, false, status), QString());
    QCOMPARE(status, -2);
    // No members: a fresh room or group id, as rooms are made before
    // their members are added.
    const QString emptyGroup = ZemvoConvoStrings::coreGenerateVGroupID({}, false, status);
    QCOMPARE(status, 1);
    QVERIFY(emptyGroup.startsWith('G') && random.match(emptyGroup).hasMatch());
    const QString emptyRoom = ZemvoConvoStrings::coreGenerateVGroupID({}, true, status);
    QVERIFY(emptyRoom.startsWith('S') && random.match(emptyRoom).hasMatch());
}

void tst_ZemvoConvoStrings::downloadStringReachesTheServer()
{
    int status = 0;
    const QString text = ZemvoConvoStrings::getConvoDownloadString(status);
    QCOMPARE(status, 1);
    const QByteArray plain = m_peer->open(QByteArray::fromBase64(text.toLatin1()));
    QCOMPARE(QJsonDocument::fromJson(plain).object().value("op").toString(), QStringLiteral("downloadConvos"));
}

void tst_ZemvoConvoStrings::uploadAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << QByteArray("{\"status\":0}") << false << 1;
    QTest::newRow("refused by the server") << QByteArray("{\"status\":5}") << false << -1;
    QTest::newRow("not JSON") << QByteArray("[1,2]") << false << -2;
    QTest::newRow("altered") << QByteArray("{\"status\":0}") << true << -19;
}

void tst_ZemvoConvoStrings::uploadAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, tamper);
    QFETCH(int, status);
    QByteArray sealed = m_peer->seal(answer);
    if (tamper)
        sealed[sealed.size() - 3] = char(sealed[sealed.size() - 3] ^ 0x01);
    int got = 0;
    ZemvoConvoStrings::processConvoUploadResponse(sealed.toBase64(), got);
    QCOMPARE(got, status);
}

void tst_ZemvoConvoStrings::membersMissingSigningKey()
{
    ZemvoUser *self = getSelfUser();
    QVERIFY(self && !self->signingKey().isEmpty());
    int status = 0;
    const QString first = ZemvoConvoStrings::coreGenerateVGroupID({m_carol}, true, status);
    const QString second = ZemvoConvoStrings::coreGenerateVGroupID({m_carol, m_dave}, false, status);
    new ZemvoConvo(first, QStringLiteral("first"), {self, m_carol}, 0, ZemvoConvo::Room, true, 0, true);
    new ZemvoConvo(second, QStringLiteral("second"), {m_dave, m_carol, self}, 0, ZemvoConvo::Group, true, 0, true);
    const QList<ZemvoUser *> missing = ZemvoConvoStrings::membersMissingSigningKey();
    // Each user once; the signed-in user has a key.
    QCOMPARE(missing.size(), 2);
    QVERIFY(missing.contains(m_carol) && missing.contains(m_dave));
}

void tst_ZemvoConvoStrings::oneToOneIdsFollowTheSession()
{
    int status = 0;
    const QString carol = ZemvoConvoStrings::coreGenerateVGroupID({m_carol}, false, status);
    QVERIFY(carol.startsWith('O'));
    QCOMPARE(ZemvoOneToOneIds::of(m_carol), carol);
    QCOMPARE(ZemvoOneToOneIds::of(m_dave), ZemvoConvoStrings::coreGenerateVGroupID({m_dave}, false, status));
    QVERIFY(ZemvoOneToOneIds::of(m_dave) != carol);
    ZemvoUser blank;
    QCOMPARE(ZemvoOneToOneIds::of(&blank), QString());
    QCOMPARE(ZemvoOneToOneIds::of(nullptr), QString());

    // Carol's row as Erin's store holds it, sealed with Erin's local key.
    ZemvoUser copy(m_carol->userIDHash, m_carol->userAliasHash, m_carol->UserIDSec, m_carol->userAlias,
                   m_carol->userNameSec, m_carol->userSigningKey, m_carol->uspsSec, false, true);
    QCOMPARE(ZemvoOneToOneIds::of(&copy), carol);
    QVERIFY(ZemvoMessageTargets::isOneToOneIdOf(carol, &copy));

    // Another account signs in: its session cannot open Erin's seal, so the
    // row names no conversation of it, whatever Erin's session derived.
    m_session.reset();
    QVERIFY(Session::closeSession(true));
    QCOMPARE(ZemvoOneToOneIds::of(&copy), QString());
    ZemvoDBAdapter::closeDatabase();
    SessionTest::useDataDirectory(m_dir.path() + "/frank");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    QVERIFY(SessionTest::createStore(SessionTest::generateAccount(QStringLiteral("frank@example.org"), deviceId)));
    m_session = Session::login(new ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    QCOMPARE(ZemvoConvoStrings::coreGenerateVGroupID({&copy}, false, status), QString());
    QCOMPARE(ZemvoOneToOneIds::of(&copy), QString());
    QVERIFY(!ZemvoMessageTargets::isOneToOneIdOf(carol, &copy));
}

QTEST_GUILESS_MAIN(tst_ZemvoConvoStrings)
#include "tst_ZemvoConvoStrings.moc"
