// The network's documents read into values: a value is set exactly when the
// document names it, so a partial update never resets what it leaves out.

#include "EnvironmentKeys.h"
#include "EnvironmentNetworkParser.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace EnvironmentKeys;

using Given = std::function<bool(const EnvironmentUserSettings &)>;
Q_DECLARE_METATYPE(Given)

class TestEnvironmentNetworkParser : public QObject
{
    Q_OBJECT

private slots:
    void userSettingsTakeOnlyWhatIsNamed_data();
    void userSettingsTakeOnlyWhatIsNamed();
    void complianceBotNeedsAllThreeKeys();
    void bootstrapUserNameModeAndKeys_data();
    void bootstrapUserNameModeAndKeys();
    void networkStoreKeys_data();
    void networkStoreKeys();
};

void TestEnvironmentNetworkParser::userSettingsTakeOnlyWhatIsNamed_data()
{
    QTest::addColumn<QJsonObject>("named");
    QTest::addColumn<Given>("given");
    const auto row = [](const QString &key, QJsonValue value, Given given) {
        QTest::newRow(qPrintable(key)) << QJsonObject{{key, value}} << given;
    };
    row(kCanChangePassword, false, [](const auto &s) { return s.canChangePassword == false; });
    row(kRoomsEnabled, false, [](const auto &s) { return s.roomsEnabled == false; });
    row(kFilesEnabled, false, [](const auto &s) { return s.filesEnabled == false; });
    row(kIsCertificatePinning, false, [](const auto &s) { return s.certificatePinning == false; });
    row(kMaxTTL, 0, [](const auto &s) { return s.maxMessageTTL == 0; });
    row(kMaxUploadSize, 5e9, [](const auto &s) { return s.maxUploadSize == qlonglong(5000000000); });
    row(kUserNameRules, QString(), [](const auto &s) { return s.userNameRules == QString(); });
    row(kQuickResponses, QJsonArray{}, [](const auto &s) { return s.quickResponses == QStringList(); });
    row(kVerificationMode, 0, [](const auto &s) { return s.verificationMode == 0; });
    row(kCheckForUpdates, false, [](const auto &s) { return s.checkForUpdates == false; });
    row(kPasswordRequirements, QJsonObject{}, [](const auto &s) { return s.passwordRules == QJsonObject(); });
    QTest::newRow("one call permission")
        << QJsonObject{{kCALLING, QJsonObject{{kCanVideoCall, false}}}}
        << Given([](const auto &s) { return s.calls.canVideoCall == false && !s.calls.canStart11Call; });
    QTest::newRow("shredder without options")
        << QJsonObject{{kShredder, QJsonObject{}}}
        << Given([](const auto &s) { return s.shredder.given && !s.shredder.intensity; });
}

// Each key, even with a false, zero or empty value, is taken; without it
// nothing is.
void TestEnvironmentNetworkParser::userSettingsTakeOnlyWhatIsNamed()
{
    QFETCH(QJsonObject, named);
    QFETCH(Given, given);
    QVERIFY(given(EnvironmentNetworkParser::userSettingsFrom(named)));

    const EnvironmentUserSettings none = EnvironmentNetworkParser::userSettingsFrom(QJsonObject{{kPermmod, 7}});
    QCOMPARE(none.stamp, quint32(7));
    QVERIFY(!none.canChangePassword && !none.roomsEnabled && !none.filesEnabled && !none.certificatePinning);
    QVERIFY(!none.maxMessageTTL && !none.maxUploadSize && !none.userNameRules && !none.quickResponses);
    QVERIFY(!none.verificationMode && !none.checkForUpdates && !none.passwordRules && !none.calls.canVideoCall);
    QVERIFY(!none.shredder.given && !none.complianceBot.given && !none.openAccess.config);
}

void TestEnvironmentNetworkParser::complianceBotNeedsAllThreeKeys()
{
    QJsonObject settings{{kComplianceBotName, "bot"}, {kComplianceBotKey, "key"}};
    QVERIFY(!EnvironmentNetworkParser::userSettingsFrom(settings).complianceBot.given);
    settings.insert(kComplianceBotUname, "");
    const EnvironmentComplianceBot bot = EnvironmentNetworkParser::userSettingsFrom(settings).complianceBot;
    QVERIFY(bot.given);
    QCOMPARE(bot.name, QStringLiteral("bot"));
    QCOMPARE(bot.key, QStringLiteral("key"));
    QVERIFY(bot.uname.isEmpty());
}

void TestEnvironmentNetworkParser::bootstrapUserNameModeAndKeys_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<int>("emailAsUserId"); // -1: not given
    QTest::newRow("user names") << QJsonObject{{"usernameMode", 0}} << 0;
    QTest::newRow("email addresses") << QJsonObject{{"usernameMode", 1}} << 1;
    QTest::newRow("unknown mode") << QJsonObject{{"usernameMode", 2}} << -1;
    QTest::newRow("no mode") << QJsonObject{} << -1;
}

// A mode the client does not know is not taken; registration keys become
// PEM public keys and empty ones are dropped.
void TestEnvironmentNetworkParser::bootstrapUserNameModeAndKeys()
{
    QFETCH(QJsonObject, document);
    QFETCH(int, emailAsUserId);
    const QString pem = QStringLiteral("-----BEGIN PUBLIC KEY-----\nPEM\n-----END PUBLIC KEY-----");
    document.insert("serviceRegKeys", QJsonArray{"", "RAW", pem});
    const EnvironmentBootstrapDocument d = EnvironmentNetworkParser::bootstrapFrom(document);
    QCOMPARE(d.emailAsUserId.has_value(), emailAsUserId != -1);
    if (d.emailAsUserId)
        QCOMPARE(int(*d.emailAsUserId), emailAsUserId);
    QCOMPARE(d.serverRegKeys.value_or(QStringList{"missing"}),
             (QStringList{QStringLiteral("-----BEGIN PUBLIC KEY-----\nRAW\n-----END PUBLIC KEY-----"), pem}));
    QVERIFY(!d.serverCerts && !d.companyId && !d.complianceBot.given);
}

void TestEnvironmentNetworkParser::networkStoreKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("given");
    QTest::addColumn<bool>("namesServer");
    QTest::newRow("empty") << QStringList{} << false << false;
    QTest::newRow("other keys only") << QStringList{"emailAsUserId", "isCertificatePinning"} << false << false;
    QTest::newRow("token") << QStringList{"networkToken"} << true << false;
    QTest::newRow("registration keys") << QStringList{"keys"} << true << false;
    QTest::newRow("address") << QStringList{"baseURL"} << true << true;
    QTest::newRow("default address") << QStringList{"DefaultBaseURL"} << true << true;
    QTest::newRow("certificates") << QStringList{"certs"} << true << true;
}

void TestEnvironmentNetworkParser::networkStoreKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, given);
    QFETCH(bool, namesServer);
    QTemporaryDir dir;
    QSettings store(dir.filePath("network.ini"), QSettings::IniFormat);
    for (const QString &key : keys)
        store.setValue(key, key == "emailAsUserId" ? QVariant(false) : QVariant(QStringLiteral("x")));
    const EnvironmentNetworkStore network = EnvironmentNetworkParser::networkStoreFrom(store);
    QCOMPARE(network.given, given);
    QCOMPARE(network.namesServer, namesServer);
    QCOMPARE(network.emailAsUserId.has_value(), keys.contains("emailAsUserId"));
}

QTEST_GUILESS_MAIN(TestEnvironmentNetworkParser)
#include "tst_EnvironmentNetworkParser.moc"
