// The download of another user's verification video against the test
// server over real TLS, with a real store and a signed-in core session: the
// video opens with the key its owner sent and lands in the private verify
// folder (or stays in memory); a name that is no server ID hash never
// becomes a path; the converter is started directly with its three fixed
// arguments.
#include "NetworkTestServer.h"
#include "SessionTestAccount.h"
#include "TaskServiceFixture.h"

#include "ZemvoAccount.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSession.h"
#include "ZemvoVerificationDataGetContext.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace nettest;
using Session = ZemvoCore::ZemvoSession;
using Fetch = ZemvoVerificationDataGetContext;

namespace {

const QString kBob = QString(64, QLatin1Char('b'));
const QByteArray kBobKey = "bob's verification data key";
const QByteArray kVideo = QByteArrayLiteral("\x00\x00\x00\x18" "ftypmp42 a short video");

unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

class TestZemvoVerificationData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void videoOpensWithItsOwnersKey_data();
    void videoOpensWithItsOwnersKey();
    void failedFetchesStoreNothing_data();
    void failedFetchesStoreNothing();
    void converterGetsItsFixedArguments();

private:
    QString verifyFolder() const { return getVerifyDir().absolutePath(); }

    QTemporaryDir m_dir;
    Session::Ptr m_session;
    TaskServiceFixture m_fixture;
};

void TestZemvoVerificationData::initTestCase()
{
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    QVERIFY(SessionTest::createStore(SessionTest::generateAccount(userId, deviceId)));
    m_session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    QString why;
    QVERIFY2(m_fixture.start(&why, defaultAccounts(), true), qPrintable(why));
}

void TestZemvoVerificationData::cleanupTestCase()
{
    Fetch::setConverterPath(QString());
    m_fixture.stop();
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

void TestZemvoVerificationData::init()
{
    QVERIFY(m_fixture.server->reset());
    for (const QString &file : filesBelow(verifyFolder()))
        QFile::remove(verifyFolder() + QLatin1Char('/') + file);
    QVERIFY(m_fixture.server->storeVerificationData(kBob, kBobKey, kVideo));
}

void TestZemvoVerificationData::videoOpensWithItsOwnersKey_data()
{
    QTest::addColumn<bool>("toFiles");
    QTest::newRow("to the verify folder") << true;
    QTest::newRow("in memory") << false;
}

void TestZemvoVerificationData::videoOpensWithItsOwnersKey()
{
    QFETCH(bool, toFiles);
    Fetch fetch(kBob, kBobKey, toFiles);
    QVERIFY(runOnce(*m_fixture.service, fetch));
    QVERIFY2(fetch.result == 1, qPrintable(QString::number(fetch.apiStatus) + " " + fetch.resultText));
    QCOMPARE(fetch.dataVersion, 1);
    const QString mp4 = verifyFolder() + "/" + kBob + ".mp4";
    const QString version = verifyFolder() + "/" + kBob + ".vdata_ver";
    QCOMPARE(QFileInfo::exists(mp4), toFiles);
    QCOMPARE(fetch.videoData, toFiles ? QByteArray() : kVideo);
    if (!toFiles)
        return;
    QCOMPARE(contents(mp4), kVideo);
    QCOMPARE(contents(version), QByteArray("1"));
    // Another user's video is private to this user.
    QCOMPARE(modeOf(mp4), 0600u);
    QCOMPARE(modeOf(version), 0600u);
    QCOMPARE(modeOf(verifyFolder()), 0700u);
}

void TestZemvoVerificationData::failedFetchesStoreNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("onServer");
    QTest::newRow("another key") << kBob << QByteArray("not bob's key") << true;
    QTest::newRow("nothing on the server") << QString(64, QLatin1Char('c')) << kBobKey << false;
    // The server (or whoever answers in its place) names the file: a name
    // that is no server ID hash never reaches the file system.
    QTest::newRow("a path for a name") << "../../../escape" << kBobKey << true;
    QTest::newRow("hex of another length") << QString(63, QLatin1Char('a')) << kBobKey << true;
}

void TestZemvoVerificationData::failedFetchesStoreNothing()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, key);
    QFETCH(bool, onServer);
    if (onServer)
        QVERIFY(m_fixture.server->storeVerificationData(target, kBobKey, kVideo));
    Fetch fetch(target, key, true);
    QVERIFY(runOnce(*m_fixture.service, fetch));
    QVERIFY(fetch.result != 1);
    QVERIFY(!fetch.resultText.isEmpty());
    QVERIFY(fetch.videoData.isEmpty());
    QCOMPARE(filesBelow(verifyFolder()), QStringList());
    QVERIFY(!QFileInfo::exists(m_dir.path() + "/escape.mp4"));
    QVERIFY(!QFileInfo::exists(m_dir.path() + "/data/escape.mp4"));
}

// The converter is exec'd, not handed to a shell: it receives exactly
// "-i", the video and the converted file, and an older converted file is
// gone before it runs.
void TestZemvoVerificationData::converterGetsItsFixedArguments()
{
    const QString argsFile = m_dir.path() + "/converter-args";
    const QString converter = m_dir.path() + "/converter";
    QFile script(converter);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile.toUtf8()
                 + "'\n[ -e \"$3\" ] && echo stale >> '" + argsFile.toUtf8() + "'\nexit 0\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString wmv = verifyFolder() + "/" + kBob + ".wmv";
    QFile old(wmv);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("older") == 5);
    old.close();
    Fetch::setConverterPath(converter);
    Fetch fetch(kBob, kBobKey, true);
    QVERIFY(runOnce(*m_fixture.service, fetch, 40000));
    Fetch::setConverterPath(QString());
    QCOMPARE(fetch.result, 1);
    QCOMPARE(QString::fromUtf8(contents(argsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{"-i", verifyFolder() + "/" + kBob + ".mp4", wmv}));
}

QTEST_GUILESS_MAIN(TestZemvoVerificationData)
#include "tst_ZemvoVerificationData.moc"
