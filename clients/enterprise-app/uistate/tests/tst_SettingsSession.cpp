// What needs the signed-in user: the sealed lists of the preferences file
// (round trips, what the raw file shows, shortened lists), two-factor
// set-up against the test server over real TLS, and the dashboard's
// password check.
#include "NetworkTestServer.h"
#include "SessionTestAccount.h"
#include "TaskServiceFixture.h"

#include "DashboardData.h"
#include "Settings.h"

#include "ZemvoAccount.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoSession.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace nettest;
using Session = ZemvoCore::ZemvoSession;

namespace {

// Counts the recorded requests whose target ends in the given stem, so whatever path comes before
// the script name does not matter.
int requestsTo(NetworkTestServer &server, const QString &stem)
{
    int n = 0;
    for (const QJsonValue &entry : server.requests())
        n += entry.toObject().value("target").toString().endsWith(stem) ? 1 : 0;
    return n;
}

// Returns the file's bytes as they are on disk, or an empty array if it cannot be opened. A check
// that some text is missing therefore needs another one showing that the file has content.
QByteArray rawPreferences()
{
    QFile file(getDataFilePath(QStringLiteral("preferences")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sealedListsRoundTrip();
    void sealedValuesAreUnreadableInTheFile();
    void shorterListsLeaveNoOldEntries();
    void sealedEntryMovedToAnotherIndexDoesNotOpen();
    void enablingTwoFactorFetchesTheSecret();
    void emptySecretLeavesTwoFactorOff();
    void wrongCodeTurnsTwoFactorOffAgain();
    void rightCodeActivatesThenDeactivates();
    void dashboardChecksThePasswordWithTheSession();

private:
    QList<QVariant> waitFor(QSignalSpy &spy);

    QTemporaryDir m_dir;
    Session::Ptr m_session;
    TaskServiceFixture m_fixture;
    std::unique_ptr<Settings> m_settings;
};

void TestSettingsSession::initTestCase()
{
    // The data directory has to be in place before the device identifier is read and the account
    // store is created.
    SessionTest::useDataDirectory(m_dir.path() + "/data");
    const QString deviceId = ZemvoAppContext::getDeviceIdentifier();
    // The account is generated for the same device identifier that the login below passes.
    SessionTest::Account account = SessionTest::generateAccount(userId, deviceId);
    QVERIFY(SessionTest::createStore(account));
    m_session = Session::login(new ZemvoCore::ZemvoAccount(1), SessionTest::password, deviceId, 5980401);
    QCOMPARE(m_session->status(), 1);
    QString why;
    QVERIFY2(m_fixture.start(&why, defaultAccounts(), true), qPrintable(why));
    // No store is needed here: the sealed lists live in the preferences file, and the two-factor
    // flags come from the fixture's environment.
    m_settings = std::make_unique<Settings>(nullptr);
}

void TestSettingsSession::cleanupTestCase()
{
    // Settings goes before the server and the environment it works with. The session pointer is
    // released before the session is closed, and the database is closed last.
    m_settings.reset();
    m_fixture.stop();
    m_session.reset();
    Session::closeSession(true);
    ZemvoDBAdapter::closeDatabase();
}

void TestSettingsSession::init()
{
    // Session, server and Settings are shared by all tests here. Without this reset, request
    // counts, sealed entries and two-factor flags would carry over from one test to the next.
    QVERIFY(m_fixture.server->reset());
    QFile::remove(getDataFilePath(QStringLiteral("preferences")));
    m_fixture.environment->setEnabled2FA(false, false);
    m_fixture.environment->set2FAActive(false, false);
}

QList<QVariant> TestSettingsSession::waitFor(QSignalSpy &spy)
{
    // Some answers are sent during the call itself, so the spy is checked first; waiting then
    // would hold out for a second signal that never comes. An empty list means that nothing
    // arrived within 15 seconds.
    if (spy.isEmpty() && !spy.wait(15000))
        return {};
    // Takes the signal out of the spy, so later counts start again from zero.
    return spy.takeFirst();
}

void TestSettingsSession::sealedListsRoundTrip()
{
    // The dash and the umlaut check that text outside ASCII survives sealing and opening.
    const QStringList responses{QStringLiteral("On my way"), QStringLiteral("Call me — später")};
    m_settings->saveQuickResponses(responses);
    m_settings->saveRecentSearches({QStringLiteral("budget"), QStringLiteral("ana")});
    m_settings->saveRecentlyUsedEmojis(QStringLiteral("1f600,1f44d"));
    m_settings->saveTutorialProgress({QStringLiteral("rail:done")});
    QCOMPARE(m_settings->loadQuickResponses(), responses);
    QCOMPARE(m_settings->loadRecentSearches(), (QStringList{"budget", "ana"}));
    QCOMPARE(m_settings->loadRecentlyUsedEmojis(), QStringLiteral("1f600,1f44d"));
    QCOMPARE(m_settings->loadTutorialProgress(), QStringList{"rail:done"});

    m_settings->clearRecentlyUsedEmojis();
    m_settings->clearTutorialProgress();
    QCOMPARE(m_settings->loadRecentlyUsedEmojis(), QString());
    QVERIFY(m_settings->loadTutorialProgress().isEmpty());
}

void TestSettingsSession::sealedValuesAreUnreadableInTheFile()
{
    m_settings->saveQuickResponses({QStringLiteral("meet at the north gate")});
    m_settings->saveRecentSearches({QStringLiteral("quarterly numbers")});
    m_settings->saveRecentlyUsedEmojis(QStringLiteral("1f680-rocket"));
    m_settings->saveTutorialProgress({QStringLiteral("tutorial-step-seven")});
    const QByteArray raw = rawPreferences();
    // The key names stay readable and only the values are sealed. These two checks also show that
    // the lists reached the file, without which the searches below would prove nothing.
    QVERIFY(raw.contains("qrs"));
    QVERIFY(raw.contains("recentSearch1"));
    for (const QByteArray &plain : {QByteArray("north gate"), QByteArray("quarterly"), QByteArray("rocket"),
                                   QByteArray("step-seven")}) {
        QVERIFY2(!raw.contains(plain), plain.constData());
        // Also looks for the Base64 form, so that merely encoding the text does not pass for
        // sealing it.
        QVERIFY(!raw.contains(plain.toBase64()));
    }
    // Masks out all but the read bits for group and others; neither may be set.
    QCOMPARE(QFile(getDataFilePath(QStringLiteral("preferences"))).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
}

// Three saved over five: the old fourth and fifth do not come back.
void TestSettingsSession::shorterListsLeaveNoOldEntries()
{
    m_settings->saveRecentSearches({"one", "two", "three", "four", "five"});
    m_settings->saveRecentSearches({"uno", "dos", "tres"});
    QCOMPARE(m_settings->loadRecentSearches(), (QStringList{"uno", "dos", "tres"}));
    // Looks at the keys as well as the loaded list: entries are numbered from 1, so after saving
    // three over five, numbers 4 and 5 must be gone from the file.
    QSettings file(getDataFilePath(QStringLiteral("preferences")), QSettings::IniFormat);
    QVERIFY(!file.contains("recentSearch4"));
    QVERIFY(!file.contains("recentSearch5"));

    m_settings->saveQuickResponses({"a", "b", "c"});
    m_settings->saveQuickResponses({"z"});
    QCOMPARE(m_settings->loadQuickResponses(), QStringList{"z"});
    QVERIFY(!rawPreferences().contains("qrs\\3"));
}

void TestSettingsSession::sealedEntryMovedToAnotherIndexDoesNotOpen()
{
    m_settings->saveRecentSearches({"first", "second"});
    {
        // The inner block closes this QSettings, which writes the copied entry out before the list
        // is loaded again.
        QSettings file(getDataFilePath(QStringLiteral("preferences")), QSettings::IniFormat);
        file.setValue("recentSearch2", file.value("recentSearch1"));
    }
    const QStringList read = m_settings->loadRecentSearches();
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(0), QStringLiteral("first"));
    // A sealed value is tied to its index: the copy in second place must not read as "first",
    // while the list keeps its length of two.
    QVERIFY(read.at(1) != QStringLiteral("first"));
}

void TestSettingsSession::enablingTwoFactorFetchesTheSecret()
{
    QSignalSpy enabled(m_settings.get(), &Settings::is2FAEnabledChanged);
    m_settings->set2FAEnabled(true);
    const QList<QVariant> answer = waitFor(enabled);
    // The first argument is true on failure. The second carries the secret on success and a reason
    // otherwise, such as "EQUAL" or "GetQRCode".
    QCOMPARE(answer, (QList<QVariant>{false, QStringLiteral("JBSWY3DPEHPK3PXP")}));
    QVERIFY(m_settings->is2FAEnabled());
    // Automatic login is not offered while two-factor is on, even before a code has confirmed it.
    QVERIFY(!m_settings->isAutoLoginCheckEnable());

    // Asked again while on: refused at once, nothing sent.
    m_settings->set2FAEnabled(true);
    // waitFor took the first answer out, so this one signal is the refusal, sent before
    // set2FAEnabled returned. The request count below stays at 1 for two calls.
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(enabled.first(), (QList<QVariant>{true, QStringLiteral("EQUAL")}));
    QCOMPARE(requestsTo(*m_fixture.server, "/getQRCode.php"), 1);
}

void TestSettingsSession::emptySecretLeavesTwoFactorOff()
{
    // Scripts an answer with a URL but an empty secret. It has to count as a failure and leave
    // two-factor off.
    QVERIFY(m_fixture.server->script(QJsonObject{
        {"path", "/getQRCode.php"}, {"sealed", QJsonObject{{"url", "otpauth://totp/Zemvo"}, {"secret", ""}}}}));
    QSignalSpy enabled(m_settings.get(), &Settings::is2FAEnabledChanged);
    m_settings->set2FAEnabled(true);
    QCOMPARE(waitFor(enabled), (QList<QVariant>{true, QStringLiteral("GetQRCode")}));
    QVERIFY(!m_settings->is2FAEnabled());
}

void TestSettingsSession::wrongCodeTurnsTwoFactorOffAgain()
{
    QSignalSpy enabled(m_settings.get(), &Settings::is2FAEnabledChanged);
    m_settings->set2FAEnabled(true);
    QCOMPARE(waitFor(enabled).value(0).toBool(), false);
    QSignalSpy active(m_settings.get(), &Settings::is2FAActiveChanged);
    m_settings->set2FAActive(true, QStringLiteral("000000"));
    // Here too true means failure. A wrong code undoes the enabling step as well, so automatic
    // login is on offer again and set-up has to start over.
    QCOMPARE(waitFor(active), QList<QVariant>{true});
    QVERIFY(!m_settings->is2FAActive());
    QVERIFY(!m_settings->is2FAEnabled());
    QVERIFY(m_settings->isAutoLoginCheckEnable());
    QCOMPARE(requestsTo(*m_fixture.server, "/confirmTwoFactor.php"), 1);
}

void TestSettingsSession::rightCodeActivatesThenDeactivates()
{
    QSignalSpy enabled(m_settings.get(), &Settings::is2FAEnabledChanged);
    m_settings->set2FAEnabled(true);
    QCOMPARE(waitFor(enabled).value(0).toBool(), false);
    QSignalSpy active(m_settings.get(), &Settings::is2FAActiveChanged);
    m_settings->set2FAActive(true, QStringLiteral("123456"));
    QCOMPARE(waitFor(active), QList<QVariant>{false});
    QVERIFY(m_settings->is2FAActive());

    m_settings->set2FAActive(true, QStringLiteral("123456"));
    QCOMPARE(active.count(), 1); // already active: refused without a request
    QCOMPARE(active.takeFirst(), QList<QVariant>{true});

    // Switching off needs a code and a request too. The two requests counted below are the
    // activation and this one, as the refused repeat in between sent nothing.
    m_settings->set2FAActive(false, QStringLiteral("123456"));
    QCOMPARE(waitFor(active), QList<QVariant>{false});
    QVERIFY(!m_settings->is2FAActive());
    QVERIFY(!m_settings->is2FAEnabled());
    QCOMPARE(requestsTo(*m_fixture.server, "/confirmTwoFactor.php"), 2);
}

void TestSettingsSession::dashboardChecksThePasswordWithTheSession()
{
    // The dashboard is not handed a session, yet its password check and app id must match the one
    // opened in initTestCase. A null password is refused like a wrong one.
    DashboardData dashboard(DashboardData::Devices{}, nullptr);
    QVERIFY(dashboard.checkPassword(SessionTest::password));
    QVERIFY(!dashboard.checkPassword(QStringLiteral("not the pass phrase")));
    QVERIFY(!dashboard.checkPassword(QString()));
    QCOMPARE(dashboard.getAppID(), m_session->appID());
    QVERIFY(!dashboard.getAppID().isEmpty());
}

QTEST_GUILESS_MAIN(TestSettingsSession)
#include "tst_SettingsSession.moc"
