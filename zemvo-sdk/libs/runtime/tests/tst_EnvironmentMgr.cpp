/*
 * Tests the configuration manager by feeding it edition numbers, setter calls, JSON from bootstrap
 * and user settings, and QSettings stores, then comparing its properties, its signals and what it
 * passes on. An in-memory account stands in for the session and records saves and server keys,
 * while a signal counter shows which changes were announced. Base URLs land in a static table
 * shared by the whole process, so tests that check them first load or reset the values they
 * expect. The later tests chain the steps of real use: bootstrap, save, restart, settings push and
 * clear. The last one runs settings updates on several threads against a concurrent reader.
 */
#include "EnvironmentMgr.h"
#include "EnvironmentKeys.h"
#include "SignalCounter.h"
#include "ZemvoAppContext.h"
#include "ZemvoNetworkSettings.h"
#include "ZemvoSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using Action = std::function<void(EnvironmentMgr &)>;
// Lets an Action travel through QVariant, which addColumn() and QFETCH need to carry the callables
// of the setters table.
Q_DECLARE_METATYPE(Action)

namespace {

// A signed-in account row and the server keys the manager handed the core
// library, as the session keeps them.
struct World : EnvironmentAccount {
    // One entry per call, so a test can count the hand-overs and look at the latest one with
    // last(). An empty list is recorded as well, which is how a reset shows up.
    QList<QStringList> serverKeys;
    bool signedIn = false;
    QMap<QString, QByteArray> account;
    int accountSaves = 0;
    // Runs inside saveAccount(), while the manager is still in the middle of its update.
    // userSettingsFixture() uses it to look at the manager from another thread at that moment.
    std::function<void()> onSave;

    bool isSignedIn() const override { return signedIn; }
    QByteArray accountValue(const QString &key) const override { return account.value(key); }
    void setAccountValue(const QString &key, const QByteArray &value) override { account[key] = value; }
    bool saveAccount() override
    {
        ++accountSaves;
        if (onSave)
            onSave();
        return true;
    }
    bool setServerKeys(const QStringList &keys) override
    {
        serverKeys.append(keys);
        return true;
    }
};

// qFatal ends the whole test program when the file cannot be opened. Content that is not a JSON
// object gives an empty object instead, which then fails in the checks of the caller.
QJsonObject fixture(const QString &name)
{
    QFile file(QStringLiteral(ZEMVO_RUNTIME_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Wraps each int in a QVariant, the element form in which the manager's lists of choices are
// compared.
QVariantList seconds(std::initializer_list<int> values)
{
    QVariantList list;
    for (int v : values)
        list.append(v);
    return list;
}

// Choices of 12 hours and 1, 2, 4 and 6 days. The last one, 518400, is also the highest maximum
// this edition reports.
const QVariantList kMessengerTTL = seconds({43200, 86400, 172800, 345600, 518400});
// Choices of 8 hours and 1, 30, 180 and 365 days. The default maximum of 2592000 is the 30-day
// entry, yet the default list still offers the two longer ones; narrowing starts when a maximum is
// set.
const QVariantList kOtherTTL = seconds({28800, 86400, 2592000, 15552000, 31536000});
// Choices of 5 seconds, 1 minute, 30 minutes and 1 day. The default maximum is 0, which means no
// limit, so the full list is offered.
const QVariantList kAllBOR = seconds({5, 60, 1800, 86400});

} // namespace

class TestEnvironmentMgr : public QObject
{
    Q_OBJECT
private slots:
    void editionDefaults_data();
    void editionDefaults();
    void developmentBuildReadRules();
    void setters_data();
    void setters();
    void caps_data();
    void caps();
    void passwordHelp_data();
    void passwordHelp();
    void ttlTexts_data();
    void ttlTexts();
    void blockedFileTypes_data();
    void blockedFileTypes();
    void bootstrapFillsManagerAndStores();
    void emptyBootstrapIsRefused();
    void openAccessBootstrapAndUserSettingsDiffer();
    void userSettingsFixture();
    void userSettingsStampOrdering();
    void userSettingsSnapshotRoundTrip();
    void plusEditionKeepsLimits();
    void storeApiPathRewritten_data();
    void storeApiPathRewritten();
    void storeWithoutNetworkKeys();
    void patchUserNameMode();
    void clearResetsConfiguration();
    void fillsTheEndpointTable();
    void workerThreadsAndGuiReads();
};

// Each row gives the value of one property for five editions, indexed by edition number. A row
// needs exactly five entries, since editionDefaults() reads them with at(), and an invalid
// QVariant means that the edition leaves the property unset.
void TestEnvironmentMgr::editionDefaults_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariantList>("expected"); // one value per edition 0..4

    const auto row = [](const char *name, QVariantList values) { QTest::newRow(name) << QString(name) << values; };
    row("emailAsUserIdMode", {false, true, false, true, true});
    row("onlyShowInNetwork", {true, false, true, false, false});
    row("canAddContact", {false, true, false, true, true});
    row("canLeaveNetwork", {false, true, false, true, false});
    row("canResetPassword", {false, true, false, true, false});
    row("certPinning", {false, false, true, false, false});
    row("maxMessageTTL", {518400, 2592000, 2592000, 2592000, 2592000});
    row("availableEnvelopeTTL", {kMessengerTTL, kOtherTTL, kOtherTTL, kOtherTTL, kOtherTTL});
    row("availableEnvelopeBOR", {kAllBOR, kAllBOR, kAllBOR, kAllBOR, kAllBOR});
    row("maxMessageBOR", {0, 0, 0, 0, 0});
    // 10485760 given in powers of 1000 is widened twice by 1024/1000.
    row("maxUploadSize", {qlonglong(10995116), QVariant(), QVariant(), QVariant(), QVariant()});
    row("passwordHelp", {"Password must be 8+ characters.", "", "", "", ""});
    row("friendFinder", {false, false, false, false, false});
    row("forceDeviceLockout", {0, 0, 0, 0, 0});
    row("maxMessageSize", {10000, 10000, 10000, 10000, 10000});
    row("maxRoomMembers", {500, 500, 500, 500, 500});
    row("requireTransitiveTrust", {true, true, true, true, true});
    row("canChangePassword", {true, true, true, true, true});
    row("roomsEnabled", {true, true, true, true, true});
    row("filesEnabled", {true, true, true, true, true});
    row("inviteUser", {1, 1, 1, 1, 1});
    row("checkForUpdates", {false, false, false, false, false});
    row("isOnPrem", {false, false, false, false, false});
    row("allowCombinedDashboard", {false, false, false, false, false});
    const QString list = EnvironmentKeys::defaultFilesBlackList;
    row("filesBlackList", {list, list, list, list, list});
    const QString rules = EnvironmentKeys::defaultUserNameRules;
    row("userNameRules", {rules, rules, rules, rules, rules});
}

// Reads the properties by name, so one loop covers bools, numbers, texts and lists. Values are
// compared as text, which lets an int match a qlonglong; lists are compared a second time as
// lists, because QVariant turns a list into an empty string.
void TestEnvironmentMgr::editionDefaults()
{
    QFETCH(QString, property);
    QFETCH(QVariantList, expected);
    for (int edition = 0; edition < 5; ++edition) {
        EnvironmentMgr env(edition, true);
        const QVariant actual = env.property(property.toLatin1());
        const QVariant want = expected.at(edition);
        QVERIFY2(actual.isValid() == want.isValid() && (!want.isValid() || actual.toString() == want.toString()) &&
                     (want.type() != QVariant::List || actual.toList() == want.toList()),
                 qPrintable(QString("edition %1: %2 is %3").arg(edition).arg(property, actual.toString())));
    }
}

// The second constructor argument is false here and true in the other tests. With false, the
// professional edition reads 1000 room members in place of 500 and allows the combined dashboard,
// while enterprise stays at 500.
void TestEnvironmentMgr::developmentBuildReadRules()
{
    EnvironmentMgr professional(EnvironmentMgr::Professional, false);
    QCOMPARE(professional.maxRoomMembers(), 1000);
    QCOMPARE(professional.maxGroupMembers(), 1000);
    QVERIFY(professional.allowCombinedDashboard());
    EnvironmentMgr enterprise(EnvironmentMgr::Enterprise, false);
    QCOMPARE(enterprise.maxRoomMembers(), 500);
}

// `prepare` runs before signals are counted and `action` after, so a row lists just the signals of
// the step under test. A name listed twice means that the signal must fire twice.
void TestEnvironmentMgr::setters_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<Action>("prepare");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("emittedSignals");

    const Action none = [](EnvironmentMgr &) {};
    const int ent = EnvironmentMgr::Enterprise;
    const int msg = EnvironmentMgr::Messenger;
    const QString upload = "signalMaxUploadSizeChanged";
    const QStringList ttlSignals{"onAvailableEnvelopeTTLChanged", "onMaxMessageTTLChanged"};
    const QStringList borSignals{"onAvailableEnvelopeBORChanged", "onMaxMessageBORChanged"};

    // An upload size of exactly 1000 is left alone; above that it is widened by 1024/1000 for each
    // power of 1000 it is given in. So 1001 becomes 1025 after one step, and 2000000 becomes
    // 2097152 after two.
    QTest::newRow("upload 1000 stays") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxUploadSize(1000); })
                                       << "maxUploadSize" << QVariant(1000) << QStringList{upload};
    QTest::newRow("upload 1001 widens") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxUploadSize(1001); })
                                        << "maxUploadSize" << QVariant(1025) << QStringList{upload};
    QTest::newRow("upload 2000000") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxUploadSize(2000000); })
                                    << "maxUploadSize" << QVariant(2097152) << QStringList{upload};
    QTest::newRow("upload 10000000") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxUploadSize(10000000); })
                                     << "maxUploadSize" << QVariant(10485760) << QStringList{upload};
    // Calling twice with the same value gives one signal, so the second call must be recognised as
    // no change even though the stored size may differ from the one passed in.
    QTest::newRow("upload same twice") << ent << none << Action([](EnvironmentMgr &e) {
        e.setMaxUploadSize(1000);
        e.setMaxUploadSize(1000);
    }) << "maxUploadSize" << QVariant(1000) << QStringList{upload};
    // The messenger edition reads 700000 back as 518400, its highest maximum. Both signals fire
    // although 518400 was also the value read before the call.
    QTest::newRow("messenger ttl clamped") << msg << none
                                           << Action([](EnvironmentMgr &e) { e.setMaxMessageTTL(700000); })
                                           << "maxMessageTTL" << QVariant(518400) << ttlSignals;
    QTest::newRow("messenger ttl keeps choices") << msg << none
                                                 << Action([](EnvironmentMgr &e) { e.setMaxMessageTTL(700000); })
                                                 << "availableEnvelopeTTL" << QVariant(kMessengerTTL) << ttlSignals;
    // Outside the messenger edition the same 700000 is kept as given.
    QTest::newRow("enterprise ttl unclamped") << ent << none
                                              << Action([](EnvironmentMgr &e) { e.setMaxMessageTTL(700000); })
                                              << "maxMessageTTL" << QVariant(700000) << ttlSignals;
    // The list keeps the choices up to and including the maximum: 28800 and 86400 stay for a
    // maximum of 86400, and the three longer ones go.
    QTest::newRow("ttl narrows choices") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxMessageTTL(86400); })
                                         << "availableEnvelopeTTL" << QVariant(seconds({28800, 86400})) << ttlSignals;
    QTest::newRow("ttl unchanged") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxMessageTTL(2592000); })
                                   << "maxMessageTTL" << QVariant(2592000) << QStringList{};
    QTest::newRow("bor 60") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxMessageBOR(60); })
                            << "availableEnvelopeBOR" << QVariant(seconds({5, 60})) << borSignals;
    // A maximum of 0 lifts the limit instead of removing the choices. After 60 had left 5 and 60,
    // all four are back, so the list must be derived from the full set and not from the narrowed
    // one.
    QTest::newRow("bor back to 0") << ent << Action([](EnvironmentMgr &e) { e.setMaxMessageBOR(60); })
                                   << Action([](EnvironmentMgr &e) { e.setMaxMessageBOR(0); }) << "availableEnvelopeBOR"
                                   << QVariant(kAllBOR) << borSignals;
    // No choice is as short as 3 seconds, so the list becomes empty. Code that offers these
    // choices has to cope with an empty list.
    QTest::newRow("bor 3 empties") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxMessageBOR(3); })
                                   << "availableEnvelopeBOR" << QVariant(QVariantList()) << borSignals;
    // The maximum changes, but 90000 lies above the longest choice of 86400 and the list stays as
    // it was. Its signal is therefore silent, which shows that the two signals are decided
    // separately.
    QTest::newRow("bor 90000 same list") << ent << none << Action([](EnvironmentMgr &e) { e.setMaxMessageBOR(90000); })
                                         << "availableEnvelopeBOR" << QVariant(kAllBOR)
                                         << QStringList{"onMaxMessageBORChanged"};
    // Switching rooms off also withdraws the right to create them, and both changes are announced
    // from the one call.
    QTest::newRow("rooms off drops create") << ent << none << Action([](EnvironmentMgr &e) { e.setRoomsEnabled(false); })
                                            << "canCreateRoom" << QVariant(false)
                                            << QStringList{"onRoomsEnabledChanged", "signalCanCreateRoomChanged"};
    // -1 asks for the default, which is 0 until a bootstrap has been applied. As 0 is already
    // held, nothing is announced.
    QTest::newRow("lockout -1 before bootstrap")
        << ent << none << Action([](EnvironmentMgr &e) { e.setForceDeviceLockout(-1); }) << "forceDeviceLockout"
        << QVariant(0) << QStringList{};
    // After a bootstrap the default behind -1 is 5. The value 9 is set first so that going to 5 is
    // a real change and has to signal.
    QTest::newRow("lockout -1 after bootstrap")
        << ent << Action([](EnvironmentMgr &e) {
               e.applyBootstrapConfig(QJsonDocument(QJsonObject{{"regToken", "t"}}));
               e.setForceDeviceLockout(9);
           })
        << Action([](EnvironmentMgr &e) { e.setForceDeviceLockout(-1); }) << "forceDeviceLockout" << QVariant(5)
        << QStringList{"signalForceDeviceLockout"};
    // Unlike the upload size, the invite code is announced on each call, even when the text is the
    // same.
    QTest::newRow("invite code repeats") << ent << none << Action([](EnvironmentMgr &e) {
        e.setInviteCode("abc");
        e.setInviteCode("abc");
    }) << "inviteCode" << QVariant("abc") << QStringList{"signalInviteCodeChanged", "signalInviteCodeChanged"};
    QTest::newRow("email mode on") << ent << none << Action([](EnvironmentMgr &e) { e.setEmailAsUserIdMode(true); })
                                   << "emailAsUserIdMode" << QVariant(true)
                                   << QStringList{"signalEmailAsUserIdModeChanged"};
    // The mode is already off, so its own signal is absent, but the call still sets
    // onlyShowInNetwork again from the mode. Here that undoes the false set in the preparation.
    QTest::newRow("email mode off again restores rules")
        << ent << Action([](EnvironmentMgr &e) { e.setOnlyShowInNetwork(false); })
        << Action([](EnvironmentMgr &e) { e.setEmailAsUserIdMode(false); }) << "onlyShowInNetwork" << QVariant(true)
        << QStringList{"signalOnlyShowInNetworkChanged"};
    // 5 and 7 both become true and read as 1, so the second call is no change and does not signal.
    QTest::newRow("homograph stored as bool") << ent << none << Action([](EnvironmentMgr &e) {
        e.setShowHomographWarning(5);
        e.setShowHomographWarning(7);
    }) << "showHomographWarning" << QVariant(1) << QStringList{"onShowHomographWarningChanged"};
    QTest::newRow("pinning off enterprise") << ent << none << Action([](EnvironmentMgr &e) { e.setCertPinning(false, false); })
                                            << "certPinning" << QVariant(false) << QStringList{"signalCertPinningChanged"};
    // Pinning belongs to the enterprise edition; for the professional one the setter neither
    // stores the value nor signals.
    QTest::newRow("pinning ignored professional")
        << int(EnvironmentMgr::Professional) << none
        << Action([](EnvironmentMgr &e) { e.setCertPinning(true, false); }) << "certPinning" << QVariant(false)
        << QStringList{};
    QTest::newRow("verify flags are quiet") << ent << none
                                            << Action([](EnvironmentMgr &e) { e.setRequireEmailVerify(false); })
                                            << "requireEmailVerify" << QVariant(false) << QStringList{};
    // The text passed in is not used. The help is put together from the current password rules,
    // and the signal goes out on each call without comparing old and new.
    QTest::newRow("help rebuilt on every call") << ent << none << Action([](EnvironmentMgr &e) {
        e.setPasswordHelp("ignored");
        e.setPasswordHelp("ignored");
    }) << "passwordHelp" << QVariant("Password must be 8+ characters.") << QStringList{"onPasswordHelp", "onPasswordHelp"};
    QTest::newRow("same quick responses") << ent << none
                                          << Action([](EnvironmentMgr &e) { e.setQuickResponses(QStringList()); })
                                          << "quickResponses" << QVariant(QStringList()) << QStringList{};
    // The setter announces the change, yet the property goes on reading false. A receiver must
    // read the property and not take the signal as a sign that it is on.
    QTest::newRow("friend finder reads false") << ent << none
                                               << Action([](EnvironmentMgr &e) { e.setFriendFinder(true); })
                                               << "friendFinder" << QVariant(false)
                                               << QStringList{"signalFriendFinderChanged"};
    // Same pattern as the friend finder: the signal reports the stored change, while the messenger
    // edition reads false.
    QTest::newRow("zoa forced hidden for messenger") << msg << none
                                                     << Action([](EnvironmentMgr &e) { e.setForceZOA(true); })
                                                     << "forceZOA" << QVariant(false) << QStringList{"onForceZOAChanged"};
    // 0x100000005 is 2^32 + 5, so keeping the low 32 bits leaves 5.
    QTest::newRow("config time is 32-bit") << ent << none
                                           << Action([](EnvironmentMgr &e) { e.setConfigTimeZOA(0x100000005L); })
                                           << "configTimeZOA" << QVariant(5) << QStringList{"onConfigTimeZOAChanged"};
}

// Runs one row in three steps: prepare, start counting, act. The counter is created after
// prepare() on purpose, because signals from the setup would otherwise be counted against the row.
void TestEnvironmentMgr::setters()
{
    QFETCH(int, edition);
    QFETCH(Action, prepare);
    QFETCH(Action, action);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, emittedSignals);

    EnvironmentMgr env(edition, true);
    prepare(env);
    SignalCounter counter(&env);
    action(env);
    const QVariant actual = env.property(property.toLatin1());
    if (expected.type() == QVariant::List)
        QCOMPARE(actual.toList(), expected.toList());
    else
        QCOMPARE(actual.toString(), expected.toString());
    // The rows list signals in reading order, while the counter's list is compared in sorted
    // order. Repeats survive the sort, so the number of emissions is checked along with the names.
    QStringList sorted = emittedSignals;
    sorted.sort();
    QCOMPARE(counter.emitted(), sorted);
}

// A maximum of 0 means no limit, and a value of 0 means that the timer is off. With a maximum of
// 60, off is not allowed and is raised to 60, as are 90 and -1; without a maximum, 0 and 90 pass
// unchanged.
void TestEnvironmentMgr::caps_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<qint64>("capped");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("off becomes maximum") << 60 << 0 << qint64(60) << false;
    QTest::newRow("inside") << 60 << 30 << qint64(30) << true;
    QTest::newRow("at maximum") << 60 << 60 << qint64(60) << true;
    QTest::newRow("above") << 60 << 90 << qint64(60) << false;
    QTest::newRow("negative") << 60 << -1 << qint64(60) << false;
    QTest::newRow("no maximum") << 0 << 90 << qint64(90) << true;
    QTest::newRow("no maximum, off") << 0 << 0 << qint64(0) << true;
}

// Both timers follow the same capping rule, so each row is put through the burn-on-read and the
// time-to-live functions with the same numbers.
void TestEnvironmentMgr::caps()
{
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(qint64, capped);
    QFETCH(bool, allowed);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    env.setMaxMessageBOR(maximum);
    env.setMaxMessageTTL(maximum);
    QCOMPARE(env.capMessageBOR(value), capped);
    QCOMPARE(env.capMessageTTL(value), capped);
    QCOMPARE(env.isMessageBORAllowed(value), allowed);
    QCOMPARE(env.isMessageTTLAllowed(value), allowed);
}

// The expression decides how much of the rules is taken. With one, the length and the character
// counts apply and appear in the help; with an empty or absent one, just a length above 0 is used,
// so symbols 4 and numbers 2 leave no trace in the text.
void TestEnvironmentMgr::passwordHelp_data()
{
    QTest::addColumn<QJsonObject>("rules");
    QTest::addColumn<QString>("help");
    QTest::addColumn<int>("minLength");
    QTest::addColumn<QString>("regex");
    // Counts of 0 give no line, so numbers is missing from the help. The lines come in a fixed
    // order, lowercase before uppercase, and a count of 1 takes the singular.
    QTest::newRow("server rules") << QJsonObject{{"regex", "^.+$"}, {"minLength", 10}, {"uppercase", 1},
                                                 {"lowercase", 2}, {"numbers", 0}, {"symbols", 3}}
                                  << "Password must be 10+ characters\ncontain at least 2 lowercase characters\n"
                                     "contain at least 1 uppercase character\ncontain at least 3 special characters."
                                  << 10 << "^.+$";
    // A minLength of 0 does not lower the requirement: the default of 8 stays.
    QTest::newRow("empty expression keeps rules") << QJsonObject{{"regex", ""}, {"minLength", 0}, {"symbols", 4}}
                                                  << "Password must be 8+ characters." << 8 << "";
    QTest::newRow("empty expression takes length") << QJsonObject{{"minLength", 14}, {"numbers", 2}}
                                                   << "Password must be 14+ characters." << 14 << "";
    QTest::newRow("no rules") << QJsonObject() << "Password must be 8+ characters." << 8 << "";
}

void TestEnvironmentMgr::passwordHelp()
{
    QFETCH(QJsonObject, rules);
    QFETCH(QString, help);
    QFETCH(int, minLength);
    QFETCH(QString, regex);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    SignalCounter counter(&env);
    env.applyPasswordRules(rules);
    QCOMPARE(env.passwordHelp(), help);
    QCOMPARE(env.passwordMinLen(), minLength);
    QCOMPARE(env.passwordRegex(), regex);
    // Applying several rules must announce the help once, not once per changed rule.
    QCOMPARE(counter.emitted().count("onPasswordHelp"), 1);
}

// The largest unit that fits is used and the rest is cut off: 119 seconds are 1 minute, 5400 are 1
// hour and 9000 are 2 hours. -1 and 0 have words of their own, and other negative numbers are
// printed as seconds.
void TestEnvironmentMgr::ttlTexts_data()
{
    QTest::addColumn<int>("ttl");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("shortText");
    QTest::newRow("-1") << -1 << "Disabled" << "na";
    QTest::newRow("-5") << -5 << "-5 Seconds" << "-5S";
    QTest::newRow("0") << 0 << "Off" << "Off";
    QTest::newRow("1") << 1 << "1 Second" << "1S";
    QTest::newRow("59") << 59 << "59 Seconds" << "59S";
    QTest::newRow("60") << 60 << "1 Minute" << "1M";
    QTest::newRow("119") << 119 << "1 Minute" << "1M";
    QTest::newRow("120") << 120 << "2 Minutes" << "2M";
    QTest::newRow("3599") << 3599 << "59 Minutes" << "59M";
    QTest::newRow("3600") << 3600 << "1 Hour" << "1H";
    QTest::newRow("5400") << 5400 << "1 Hour" << "1H";
    QTest::newRow("9000") << 9000 << "2 Hours" << "2H";
    QTest::newRow("86400") << 86400 << "1 Day" << "1D";
    QTest::newRow("518400") << 518400 << "6 Days" << "6D";
    QTest::newRow("2592000") << 2592000 << "30 Days" << "30D";
}

void TestEnvironmentMgr::ttlTexts()
{
    QFETCH(int, ttl);
    QFETCH(QString, remaining);
    QFETCH(QString, shortText);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    QCOMPARE(env.getRemainingStringFromTTL(ttl), remaining);
    QCOMPARE(env.getShortStringFromTTL(ttl), shortText);
}

// A type is matched as a whole entry and without regard to case. The partial rows guard against a
// plain substring search in the list text, which would find EX inside EXE, and the comma row
// against matching a separator.
void TestEnvironmentMgr::blockedFileTypes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("blocked");
    const QString def = EnvironmentKeys::defaultFilesBlackList;
    QTest::newRow("EXE") << def << "EXE" << true;
    QTest::newRow("exe") << def << "exe" << true;
    QTest::newRow("NONE") << def << "NONE" << true;
    QTest::newRow("first entry") << def << "URL" << true;
    QTest::newRow("last entry") << def << "msi" << true;
    QTest::newRow("part of EXE") << def << "EX" << false;
    QTest::newRow("part of PY") << def << "P" << false;
    QTest::newRow("across entries") << def << "OM" << false;
    QTest::newRow("empty") << def << "" << false;
    QTest::newRow("comma") << def << "," << false;
    QTest::newRow("PDF") << def << "PDF" << false;
    // The blank after the comma must not become part of the entry, or zip would not match.
    QTest::newRow("custom list") << "DOCX, ZIP" << "zip" << true;
}

void TestEnvironmentMgr::blockedFileTypes()
{
    QFETCH(QString, list);
    QFETCH(QString, type);
    QFETCH(bool, blocked);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    env.setFilesBlackList(list);
    QCOMPARE(env.isFileTypeBlacklisted(type), blocked);
}

// Follows one bootstrap document through the manager, the account, the endpoint table and two
// saved stores, then starts a second manager from one of those stores. The order matters: the
// saved values are checked before the restart, because loading rewrites the base URL in the store.
void TestEnvironmentMgr::bootstrapFillsManagerAndStores()
{
    World world;
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true, &world);
    SignalCounter counter(&env);
    QVERIFY(env.applyBootstrapConfig(QJsonDocument(fixture("bootstrap.json"))));

    QVERIFY(env.isOnPrem());
    QVERIFY(env.emailAsUserIdMode());
    QCOMPARE(env.inviteUsername(), QString("invitee@example.org"));
    QCOMPARE(env.inviteCode(), QString("INV-4711"));
    QVERIFY(env.requireEmailVerify());
    QVERIFY(!env.requirePhoneVerify());
    QVERIFY(!env.canChangePassword());
    // The API path is added to the host here. serviceHost() below gives the bare host name without
    // scheme or path.
    QCOMPARE(ZemvoAppContext::baseURL(), QString("https://chat.example.org/117/src"));
    QCOMPARE(env.serviceHost(), QString("chat.example.org"));
    QCOMPARE(env.forceDeviceLockout().toInt(), 5);
    QCOMPARE(env.networkToken(), QString("net-token-1"));
    QCOMPARE(env.companyId(), QString("acme-sso"));
    QVERIFY(env.isComplianceConfigValid());
    QVERIFY(env.enableZOA());
    QVERIFY(env.forceZOA());
    QCOMPARE(env.configTimeZOA(), 1700000000L);
    QCOMPARE(env.passwordMinLen(), 10);
    QCOMPARE(env.passwordSymbols(), 3);
    QVERIFY(env.randomizeDomains());
    QVERIFY(env.checkForUpdates());

    // Both certificate forms (bare base64 body, escaped line breaks) pin the
    // same certificate.
    const QList<QSslCertificate> pinned = env.pinnedCertificates();
    QCOMPARE(pinned.size(), 2);
    QVERIFY(!pinned[0].isNull());
    QCOMPARE(pinned[0], pinned[1]);
    QCOMPARE(pinned[0].subjectInfo(QSslCertificate::CommonName).value(0), QString("Bootstrap Fixture CA"));

    // A bare key body is wrapped, a key with its header kept as it is; the
    // core library gets them as listed, the member list keeps each once.
    QCOMPARE(world.serverKeys.size(), 2); // the reset at construction, then the bootstrap
    // Three keys reach the account while the manager's own list has two, because the fixture lists
    // one of them twice.
    QCOMPARE(world.serverKeys.last().size(), 3);
    const QStringList keys = env.serverRegKeys();
    QCOMPARE(keys.size(), 2);
    QVERIFY(keys[0].startsWith("-----BEGIN PUBLIC KEY-----\nMFkw"));
    QVERIFY(keys[0].endsWith("\n-----END PUBLIC KEY-----"));
    QCOMPARE(keys[1], fixture("bootstrap.json").value("serviceRegKeys").toArray().at(1).toString());

    const QStringList emitted = counter.emitted();
    QCOMPARE(emitted.count("signalHasConfigurationChanged"), 1);
    QCOMPARE(emitted.count("signalInviteCodeChanged"), 1);
    QCOMPARE(emitted.count("signalComplianceConfigValidChanged"), 1);
    QCOMPARE(emitted.count("signalEmailAsUserIdModeChanged"), 1);

    // The two stores the sign-up flow saves, then a fresh start from them.
    QTemporaryDir dir;
    ZemvoNetworkSettings fallback("bootstrap.default", dir.path());
    ZemvoNetworkSettings bootstrap("bootstrap", dir.path());
    env.saveNetworkConfig(fallback);
    env.saveNetworkConfig(bootstrap);
    // Both stores have to hold the same values, including the base URL with its API path.
    for (QSettings *store : {static_cast<QSettings *>(&fallback), static_cast<QSettings *>(&bootstrap)}) {
        QCOMPARE(store->value("baseURL").toString(), QString("https://chat.example.org/117/src"));
        QCOMPARE(store->value("certs").toStringList().size(), 2);
        QCOMPARE(store->value("networkToken").toString(), QString("net-token-1"));
        QCOMPARE(store->value("emailAsUserId").toBool(), true);
        QCOMPARE(store->value("isCertificatePinning").toBool(), true);
    }
    // The settings helper returns the URL without the API path, although the store was saved with
    // it.
    QCOMPARE(ZemvoSettings::getBaseURL(bootstrap), QString("https://chat.example.org"));
    QCOMPARE(ZemvoSettings::getCerts(bootstrap), env.serverCertificates());

    World restarted;
    EnvironmentMgr fresh(EnvironmentMgr::Enterprise, true, &restarted);
    ZemvoNetworkSettings reopened("bootstrap", dir.path());
    QVERIFY(fresh.loadNetworkConfig(reopened));
    QCOMPARE(ZemvoAppContext::baseURL(), QString("https://chat.example.org/117/src"));
    // Loading has cut the API path from the stored URL, while the endpoint table still has it. A
    // store therefore holds the bare host after its first load.
    QCOMPARE(reopened.value("baseURL").toString(), QString("https://chat.example.org"));
    QCOMPARE(fresh.pinnedCertificates(), pinned);
    // The store was written from the manager's own list, so after a restart the account receives
    // the two distinct keys and not the three of the original document.
    QCOMPARE(restarted.serverKeys.last(), keys);
    QCOMPARE(fresh.networkToken(), QString("net-token-1"));
    QVERIFY(fresh.emailAsUserIdMode());
}

// A null document and an empty object are refused alike. The empty signal list shows that the
// refusal comes before any value is changed, so an earlier configuration would not be announced as
// gone.
void TestEnvironmentMgr::emptyBootstrapIsRefused()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    SignalCounter counter(&env);
    QVERIFY(!env.applyBootstrapConfig(QJsonDocument()));
    QVERIFY(!env.applyBootstrapConfig(QJsonDocument(QJsonObject())));
    QCOMPARE(env.bootstrapError(), QString("Bootstrap Error - Incorrect credentials"));
    QVERIFY(!env.isOnPrem());
    QCOMPARE(counter.emitted(), QStringList());
}

// The same forceOpenAccess flag has two effects: a bootstrap turns on both enableZOA and forceZOA,
// a settings push forceZOA alone.
void TestEnvironmentMgr::openAccessBootstrapAndUserSettingsDiffer()
{
    EnvironmentMgr bootstrapped(EnvironmentMgr::Enterprise, true);
    bootstrapped.applyBootstrapConfig(QJsonDocument(QJsonObject{{"forceOpenAccess", true}}));
    QVERIFY(bootstrapped.enableZOA());
    QVERIFY(bootstrapped.forceZOA());

    EnvironmentMgr pushed(EnvironmentMgr::Enterprise, true);
    pushed.applyUserSettings(QJsonObject{{"forceOpenAccess", true}}, false);
    QVERIFY(!pushed.enableZOA());
    QVERIFY(pushed.forceZOA());

    pushed.setConfigZOA("cfg");
    // A push without the flag clears forceZOA and the stored ZOA configuration, so absence counts
    // as off. The stamp of 1 gets through because the previous push had none and was held as 0.
    pushed.applyUserSettings(QJsonObject{{"permmod", 1}}, false);
    QVERIFY(!pushed.forceZOA());
    QCOMPARE(pushed.configZOA(), QString());
}

// Applies a full settings document with saving turned on and checks the resulting properties, the
// number of signals and the row written to the account.
void TestEnvironmentMgr::userSettingsFixture()
{
    World world;
    world.signedIn = true;
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true, &world);
    // The database thread may read the manager while the account is being
    // saved: the save must not hold the manager's lock.
    std::future<QVariant> readDuringSave;
    bool readerFinished = false;
    world.onSave = [&] {
        // std::async with its own thread is needed, since a read from the saving thread would
        // prove nothing about other threads. If the lock were held during the save, the wait would
        // run out after 5 seconds and leave readerFinished false; the read would then finish once
        // the lock is released, so the test fails without hanging.
        readDuringSave = std::async(std::launch::async, [&env] { return env.maxMessageTTL(); });
        readerFinished = readDuringSave.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    SignalCounter counter(&env);
    QVERIFY(env.applyUserSettings(fixture("user-settings.json"), true));
    QVERIFY(readerFinished);
    // The concurrent reader already got the new maximum, which shows that the settings are in
    // place before the save begins.
    QCOMPARE(readDuringSave.get().toInt(), 86400);

    QVERIFY(env.canStart11Call());
    QVERIFY(!env.canStartRoomCall());
    QCOMPARE(env.forceDeviceLockout().toInt(), 3);
    QCOMPARE(env.maxMessageTTL().toInt(), 86400);
    // Both lists of choices are narrowed by the maxima in the same document: 86400 leaves two
    // time-to-live choices, and the burn-on-read list stops at 60.
    QCOMPARE(env.availableEnvelopeTTL(), seconds({28800, 86400}));
    QCOMPARE(env.availableEnvelopeBOR(), seconds({5, 60}));
    QVERIFY(!env.canChangePassword());
    QVERIFY(env.alwaysReauthenticate());
    QVERIFY(!env.friendFinder());
    QCOMPARE(env.maxAutoDownloadSize().toLongLong(), 5000000LL);
    QCOMPARE(env.maxUploadSize().toLongLong(), 10485760LL);
    QVERIFY(env.canResetPassword());
    QCOMPARE(env.userNameRules(), QString("^[a-z]{3,20}$"));
    QCOMPARE(env.verificationMode(), EnvironmentMgr::VerificationOptional);
    QCOMPARE(env.inviteUser(), EnvironmentMgr::InvitesToProAllowed);
    QVERIFY(env.locationEnabled() && env.locationAllowMaps() && env.presenceAllowed());
    QVERIFY(env.is2FAEnabled());
    QVERIFY(!env.is2FAActive());
    QCOMPARE(env.showHomographWarning(), 1L);
    QCOMPARE(env.quickResponses(), QStringList({"On my way", "Call you later"}));
    QVERIFY(!env.filesEnabled());
    QVERIFY(env.allowLinkPreview());
    QVERIFY(!env.certPinning());
    QCOMPARE(env.passwordMinLen(), 12);
    QVERIFY(!env.enableZOA());
    QVERIFY(env.forceZOA());
    QVERIFY(env.isComplianceConfigValid());
    QVERIFY(env.shredderCanProcessManually());
    QVERIFY(!env.shredderCanProcessInBackground());
    QCOMPARE(env.shredderIntensity(), 3);
    QCOMPARE(env.lastSettingsStamp(), 1700000100u);

    const QStringList emitted = counter.emitted();
    QCOMPARE(emitted.count("onMaxMessageTTLChanged"), 1);
    // The signal is counted although friendFinder() reads false above; the stored value changed,
    // the readable one did not.
    QCOMPARE(emitted.count("signalFriendFinderChanged"), 1);
    QCOMPARE(emitted.count("signalCertPinningChanged"), 1);
    QCOMPARE(emitted.count("verificationModeChanged"), 1);

    // Saved into the account row of the signed-in user.
    QCOMPARE(world.accountSaves, 1);
    const QJsonObject saved = QJsonDocument::fromJson(world.account.value("envJson")).object();
    // Compared as a double because JSON numbers are doubles in Qt; 1700000100 is far below 2^53
    // and so is exact.
    QCOMPARE(saved.value("permmod").toDouble(), 1700000100.0);
    QCOMPARE(saved.value("CALLING").toObject().value("canVideoCall").toBool(), true);
    // The snapshot has two burn-on-read entries, the same number as the narrowed list of choices.
    QCOMPARE(saved.value("destructOnRead").toArray().size(), 2);
    QCOMPARE(saved.value("isCertificatePinning").toBool(), false);
    // The compliance name is kept under a key of its own in the account row, as UTF-8 bytes, and
    // not read from the JSON snapshot.
    QCOMPARE(QString::fromUtf8(world.account.value("complianceBotUname")), QString("archiver@example.org"));
}

// A push is refused when its stamp is lower than the one held; an equal stamp is applied. So 200
// after 200 switches canCreateRoom back on, and 150 after 200 changes nothing.
void TestEnvironmentMgr::userSettingsStampOrdering()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    QVERIFY(env.applyUserSettings(QJsonObject{{"permmod", 200}, {"canCreateRoom", false}}, false));
    QVERIFY(env.applyUserSettings(QJsonObject{{"permmod", 200}, {"canCreateRoom", true}}, false));
    QVERIFY(env.canCreateRoom());
    // ignoreMessage() also requires the message: the test fails if this exact text is not logged,
    // including both stamps. It has to be registered before the call that logs it.
    QTest::ignoreMessage(QtDebugMsg, "ENVIRONMENT MANAGER: Ignoring User Settings Update, same/older than last "
                                     "update.(Last: 200 >= Update: 150)");
    QVERIFY(!env.applyUserSettings(QJsonObject{{"permmod", 150}, {"canCreateRoom", false}}, false));
    QVERIFY(env.canCreateRoom());
    // No stamp reads as 0: refused while a stamp is held, taken after clear.
    QVERIFY(!env.applyUserSettings(QJsonObject{{"canCreateRoom", false}}, false));
    env.clear();
    // clear() has put the held stamp back to 0, and 0 is not lower than 0, so the push without a
    // stamp is now accepted.
    QVERIFY(env.applyUserSettings(QJsonObject{{"canCreateRoom", false}}, false));
    QCOMPARE(env.lastSettingsStamp(), 0u);
    // An empty object, an empty text and malformed JSON are refused for lack of content, not
    // because of their stamp, as the held stamp is 0 at this point.
    QVERIFY(!env.applyUserSettings(QJsonObject(), false));
    QVERIFY(!env.loadUserSettings("", false));
    QVERIFY(!env.loadUserSettings("{not json", false));
}

// Shows what a restart can and cannot recover. The first manager saves its settings to the account
// row, and the second one starts from that text alone.
void TestEnvironmentMgr::userSettingsSnapshotRoundTrip()
{
    World world;
    world.signedIn = true;
    EnvironmentMgr first(EnvironmentMgr::Enterprise, true, &world);
    first.applyUserSettings(fixture("user-settings.json"), true);

    // Next start: the snapshot restores what it holds; the login answer with
    // the same stamp then fills the rest.
    EnvironmentMgr next(EnvironmentMgr::Enterprise, true);
    QVERIFY(next.loadUserSettings(QString::fromUtf8(world.account.value("envJson")), false));
    QVERIFY(next.alwaysReauthenticate());
    // The snapshot leaves the time-to-live choices at the edition's defaults, taken here from a
    // fresh manager, and does not bring back the location setting either.
    QCOMPARE(next.availableEnvelopeTTL(), EnvironmentMgr(EnvironmentMgr::Enterprise, true).availableEnvelopeTTL());
    QVERIFY(!next.locationEnabled());
    // The full document has the stamp that the snapshot already set. This works because equal
    // stamps are accepted; a check for strictly newer stamps would leave the missing settings
    // unset after a restart.
    QVERIFY(next.applyUserSettings(fixture("user-settings.json"), false));
    QVERIFY(next.locationEnabled());
    QCOMPARE(next.maxMessageTTL().toInt(), 86400);
}

// For this edition a push does not touch the message limit or the right to create rooms, so maxTTL
// 3600 leaves 2592000 in place. Other settings in the same push, such as locationEnabled, are
// taken.
void TestEnvironmentMgr::plusEditionKeepsLimits()
{
    EnvironmentMgr env(EnvironmentMgr::Plus, true);
    env.applyUserSettings(QJsonObject{{"maxTTL", 3600}, {"canCreateRoom", false}, {"locationEnabled", true}}, false);
    QCOMPARE(env.maxMessageTTL().toInt(), 2592000);
    QVERIFY(env.canCreateRoom());
    QVERIFY(env.locationEnabled());
    // Without "shredder" the defaults of the network apply.
    QVERIFY(env.shredderCanProcessInBackground());
    QCOMPARE(env.shredderIntensity(), 10);
}

// `rewritten` is what the store holds after loading and `applied` what the endpoint table gets. A
// path of three digits followed by /src is cut from the store, and /117/src is added for use, so
// an address saved with 116 moves to 117.
void TestEnvironmentMgr::storeApiPathRewritten_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QString>("applied");
    QTest::newRow("older api") << "baseURL" << "https://old.example.org/116/src" << "https://old.example.org"
                               << "https://old.example.org/117/src";
    QTest::newRow("current api") << "baseURL" << "https://a.example.org:8443/117/src" << "https://a.example.org:8443"
                                 << "https://a.example.org:8443/117/src";
    QTest::newRow("no api path") << "baseURL" << "https://b.example.org" << "https://b.example.org"
                                 << "https://b.example.org/117/src";
    // Two digits do not count as an API path, so the address is kept whole and /117/src goes
    // behind it.
    QTest::newRow("two digits kept") << "baseURL" << "https://c.example.org/16/src"
                                     << "https://c.example.org/16/src" << "https://c.example.org/16/src/117/src";
    QTest::newRow("default url") << "DefaultBaseURL" << "https://d.example.org/115/src" << "https://d.example.org"
                                 << "https://d.example.org/117/src";
}

void TestEnvironmentMgr::storeApiPathRewritten()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, rewritten);
    QFETCH(QString, applied);
    QTemporaryDir dir;
    QSettings store(dir.filePath("bootstrap"), QSettings::IniFormat);
    store.setValue(key, stored);
    World world;
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true, &world);
    QVERIFY(env.loadNetworkConfig(store));
    QCOMPARE(store.value(key).toString(), rewritten);
    // A default URL fills two entries of the table, the default base and the default directory
    // base, while baseURL fills one.
    if (key == "baseURL") {
        QCOMPARE(ZemvoAppContext::baseURL(), applied);
    } else {
        QCOMPARE(ZemvoAppContext::defaultBaseURL(), applied);
        QCOMPARE(ZemvoAppContext::defaultDirectoryBaseURL(), applied);
    }
    // The store now has its rewritten form, so this shows that a refresh accepts an address
    // without the API path.
    QVERIFY(env.refreshNetworkConfig(store));
}

// A store with nothing but the user name mode is not a network configuration. Load and refresh
// both refuse it, and the mode it contains is not applied, so a half-written store cannot change
// the manager.
void TestEnvironmentMgr::storeWithoutNetworkKeys()
{
    QTemporaryDir dir;
    QSettings store(dir.filePath("bootstrap"), QSettings::IniFormat);
    store.setValue("emailAsUserId", true);
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    SignalCounter counter(&env);
    QVERIFY(!env.loadNetworkConfig(store));
    QVERIFY(!env.refreshNetworkConfig(store));
    QVERIFY(!env.emailAsUserIdMode());
    QCOMPARE(counter.emitted(), QStringList());
}

// Turns on email mode for a store saved without the mode flag, judging by the user name. It needs
// a loaded network: the first call has an address as well but returns false, because nothing has
// been loaded yet.
void TestEnvironmentMgr::patchUserNameMode()
{
    QTemporaryDir dir;
    QSettings bootstrap(dir.filePath("bootstrap"), QSettings::IniFormat);
    QSettings fallback(dir.filePath("bootstrap.default"), QSettings::IniFormat);
    World world;
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true, &world);
    QVERIFY(!env.patchUserNameMode("Alice@Example.org", bootstrap, fallback));

    bootstrap.setValue("networkToken", "tok"); // a store without the mode flag
    QVERIFY(env.loadNetworkConfig(bootstrap));
    QVERIFY(env.patchUserNameMode("Alice@Example.org", bootstrap, fallback));
    QVERIFY(env.emailAsUserIdMode());
    // The flag goes into both stores, so a later start from either one finds the mode already set.
    QCOMPARE(bootstrap.value("emailAsUserId").toBool(), true);
    QCOMPARE(fallback.value("emailAsUserId").toBool(), true);
    QVERIFY(!env.patchUserNameMode("bob", bootstrap, fallback));
}

// Fills the manager from both documents and then clears it. Values return to the defaults of the
// edition and not to zero: the time-to-live maximum is 2592000 again, with all five choices.
void TestEnvironmentMgr::clearResetsConfiguration()
{
    World world;
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true, &world);
    env.applyBootstrapConfig(QJsonDocument(fixture("bootstrap.json")));
    env.applyUserSettings(fixture("user-settings.json"), false);
    QSignalSpy uploadChanges(&env, &EnvironmentMgr::onMsgUploadV2EnabledChanged);
    // The second call with the same value must stay silent, so the count remains 1.
    env.setMsgUploadV2Enabled(true);
    QCOMPARE(uploadChanges.count(), 1);
    env.setMsgUploadV2Enabled(true);
    QCOMPARE(uploadChanges.count(), 1);

    // Created after the setup, so that it counts the signals of clear() alone.
    SignalCounter counter(&env);
    env.clear();
    QVERIFY(!env.isOnPrem());
    QCOMPARE(env.lastSettingsStamp(), 0u);
    QVERIFY(env.pinnedCertificates().isEmpty());
    QVERIFY(env.serverRegKeys().isEmpty());
    QCOMPARE(env.networkToken(), QString());
    // Unset, not 0: an invalid QVariant is the default of this edition for the upload size.
    QVERIFY(!env.maxUploadSize().isValid());
    QCOMPARE(ZemvoAppContext::baseURL(), QString());
    // Clearing hands the account an empty key list; without this call the keys of the old network
    // would stay in use there.
    QCOMPARE(world.serverKeys.last(), QStringList());
    QVERIFY(!env.emailAsUserIdMode());
    QCOMPARE(env.availableEnvelopeTTL(), kOtherTTL);
    QCOMPARE(env.maxMessageTTL().toInt(), 2592000);
    QVERIFY(!env.canStart11Call());
    const QStringList emitted = counter.emitted();
    QCOMPARE(emitted.count("signalHasConfigurationChanged"), 1);
    QCOMPARE(emitted.count("signalEmailAsUserIdModeChanged"), 1);
    // Quiet resets announce nothing.
    QCOMPARE(emitted.count("signalNetworkTokenChanged"), 0);
    QCOMPARE(emitted.count("onMaxMessageTTLChanged"), 0);
}

// The manager drives the process's endpoint table.
void TestEnvironmentMgr::fillsTheEndpointTable()
{
    QTemporaryDir dir;
    QSettings store(dir.filePath("bootstrap"), QSettings::IniFormat);
    store.setValue("DefaultBaseURL", "https://default.example.org/116/src");
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    QVERIFY(env.loadNetworkConfig(store));
    QCOMPARE(ZemvoAppContext::defaultBaseURL(), QString("https://default.example.org/117/src"));
    QCOMPARE(ZemvoAppContext::defaultDirectoryBaseURL(), QString("https://default.example.org/117/src"));

    QVERIFY(env.applyBootstrapConfig(QJsonDocument(QJsonObject{{"serviceHost", "chat.example.net"}})));
    QCOMPARE(ZemvoAppContext::baseURL(), QString("https://chat.example.net/117/src"));
    // The message URL is built on the base URL, so it follows the host given by the bootstrap.
    QVERIFY(ZemvoAppContext::postMessageURL().startsWith("https://chat.example.net/117/src/"));

    env.clear();
    QCOMPARE(ZemvoAppContext::baseURL(), QString());
    QSettings saved(dir.filePath("saved"), QSettings::IniFormat);
    env.saveNetworkConfig(saved);
    // The base URL was empty after clear(), so saving falls back to the default one, and that
    // survives clear().
    QCOMPARE(saved.value("baseURL").toString(), QString("https://default.example.org/117/src"));
}

// Workers apply settings and prepare connections while the GUI thread reads;
// every change signal reaches a GUI-thread receiver through Qt's queue.
void TestEnvironmentMgr::workerThreadsAndGuiReads()
{
    EnvironmentMgr env(EnvironmentMgr::Enterprise, true);
    std::atomic<int> delivered{0};
    QObject receiver;
    // Passing &receiver as context ties the lambda to this thread. The workers emit from other
    // threads, so Qt queues the calls, and nothing is delivered until this thread processes its
    // events.
    connect(&env, &EnvironmentMgr::onMaxMessageTTLChanged, &receiver, [&delivered, &receiver] {
        QCOMPARE(QThread::currentThread(), receiver.thread());
        ++delivered;
    });
    constexpr int kWorkers = 4;
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&env, w] {
            for (int i = 1; i <= kRounds; ++i) {
                // Alternate maxima so every application is a change.
                const int ttl = (i % 2) ? 86400 + w : 28800 + w;
                // All updates carry stamp 1, and equal stamps are accepted, so none is dropped for
                // its order. A maximum of 86400 + w leaves two choices and 28800 + w leaves one,
                // which are the sizes the reader accepts.
                env.applyUserSettings(QJsonObject{{"permmod", 1}, {"maxTTL", ttl}, {"roomsEnabled", i % 3 != 0}}, false);
                // The answer is not used. The call reads the pinning state while other workers
                // write settings, as a connection being prepared would.
                env.isPinned({}, false);
            }
        });
    }
    std::atomic<int> tornReads{0};
    std::thread reader([&env, &done, &tornReads] {
        while (!done) {
            // Each list is replaced whole: one or two choices after an
            // application, all five before the first.
            const int size = env.availableEnvelopeTTL().size();
            if (size != 1 && size != 2 && size != 5)
                ++tornReads;
        }
    });
    // The workers are joined before `done` is set, so the reader keeps running for as long as
    // updates are being applied. Both joins are needed before the locals captured by reference go
    // out of scope.
    for (auto &t : workers)
        t.join();
    done = true;
    reader.join();
    QCOMPARE(tornReads.load(), 0);
    // The queued signals are still waiting at this point. QTRY_VERIFY runs the event loop until
    // the first one arrives. The number is not fixed, because it depends on how the updates of the
    // workers interleave.
    QTRY_VERIFY(delivered.load() > 0);
    QCoreApplication::processEvents();
    QCOMPARE(env.lastSettingsStamp(), 1u);
}

QTEST_GUILESS_MAIN(TestEnvironmentMgr)
#include "tst_EnvironmentMgr.moc"
