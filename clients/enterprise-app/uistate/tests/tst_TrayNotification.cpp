// Desktop notices through the tray icon's toasts, against python3-dbusmock's
// notification daemon on a private session bus (the test re-runs itself
// under dbus-run-session): what the daemon receives, and what a click on a
// toast (ActionInvoked) opens.
#include "DashboardData.h"
#include "Settings.h"
#include "TrayNotices.h"
#include "TrayNotification.h"

#include "WinToast.h"
#include "ZemvoConvo.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoInbox.h"
#include "ZemvoSettings.h"
#include "ZemvoUser.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

namespace {

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

// The window side as the notices see it.
class FakeHost : public TrayNoticeHost
{
public:
    Settings *settingsObject = nullptr;
    DashboardData dashboardObject{DashboardData::Devices{}, nullptr};
    QString activated;
    int raised = 0;
    int unread = 3;
    bool windowActive = false;
    QList<bool> badges; // whether each badge set had an icon

    bool hasSession() override { return true; }
    Settings *settings() override { return settingsObject; }
    DashboardData *dashboard() override { return &dashboardObject; }
    int unreadCount() override { return unread; }
    QString conversationName(const QString &vGroupID) override
    {
        if (vGroupID == QLatin1String("vg-ana"))
            return QStringLiteral("Ana Lima");
        return vGroupID == QLatin1String("S-launch") ? QStringLiteral("Launch") : QString();
    }
    void setBadgeIcon(const QIcon &icon) override { badges.append(!icon.isNull()); }
    bool isWindowActive() override { return windowActive; }
    void activateConvo(const QString &vGroupID) override { activated = vGroupID; }
    void raiseMainWindow() override { ++raised; }
};

void emitMockSignal(const QString &name, const QString &signature, const QVariantList &args)
{
    QVariantList wrapped;
    for (const QVariant &arg : args)
        wrapped << QVariant::fromValue(QDBusVariant(arg));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("EmitSignal"));
    call.setArguments({QStringLiteral("org.freedesktop.Notifications"), name, signature, wrapped});
    QDBusConnection::sessionBus().call(call);
}

} // namespace

class TestTrayNotification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutServiceToastsAreNotShown();
    void toastReachesTheDaemon_data();
    void toastReachesTheDaemon();
    void clickOpensLastNotifiedConversation_data();
    void clickOpensLastNotifiedConversation();
    void clickAfterTrayIsGoneReachesNobody();
    void noticesWithoutAMessage_data();
    void noticesWithoutAMessage();

private:
    bool startDaemon();
    QString daemonLog() const;
    qint64 showAndWait(TrayNotification &tray, const QString &text, bool playSound);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    std::unique_ptr<ZemvoSettings> m_store;
    std::unique_ptr<Settings> m_settings;
};

void TestTrayNotification::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setupDataDirectories(m_dir.path() + "/data");
    m_store = std::make_unique<ZemvoSettings>(m_dir.path() + "/data");
    m_settings = std::make_unique<Settings>(m_store.get());
}

void TestTrayNotification::cleanupTestCase()
{
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

bool TestTrayNotification::startDaemon()
{
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(qEnvironmentVariable("ZEMVO_PYTHON3"),
                   {"-m", "dbusmock", "--template", "notification_daemon", "-l", m_dir.path() + "/daemon.log"});
    if (!m_daemon.waitForStarted(10000))
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    for (int i = 0; i < 200 && !bus->isServiceRegistered("org.freedesktop.Notifications"); ++i)
        QTest::qWait(50);
    return bus->isServiceRegistered("org.freedesktop.Notifications");
}

QString TestTrayNotification::daemonLog() const
{
    QFile log(m_dir.path() + "/daemon.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

qint64 TestTrayNotification::showAndWait(TrayNotification &tray, const QString &text, bool playSound)
{
    QSignalSpy shown(WinToastLib::WinToast::instance(), &WinToastLib::WinToast::signalToastShown);
    tray.showToast(QStringLiteral("Zemvo Enterprise"), text, QSystemTrayIcon::Information, 1000, playSound);
    return shown.wait(10000) ? shown.first().first().toLongLong() : -1;
}

// Runs first, before the daemon exists.
void TestTrayNotification::withoutServiceToastsAreNotShown()
{
    g_log.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureLog);
    {
        TrayNotification tray;
        const int lines = g_log.size();
        QSignalSpy shown(WinToastLib::WinToast::instance(), &WinToastLib::WinToast::signalToastShown);
        tray.showToast(QStringLiteral("Zemvo Enterprise"), QStringLiteral("You have a new message"),
                       QSystemTrayIcon::NoIcon, 1000, false);
        QTest::qWait(100);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(g_log.size(), lines);
    }
    qInstallMessageHandler(previous);
    QVERIFY(g_log.contains(QStringLiteral("Error, your system in not compatible!")));
    QVERIFY(startDaemon());
}

void TestTrayNotification::toastReachesTheDaemon_data()
{
    QTest::addColumn<bool>("playSound");
    QTest::addColumn<QString>("soundHint");
    QTest::newRow("silent") << false << "\"suppress-sound\": True";
    QTest::newRow("with sound") << true << "\"sound-name\": \"message-new-instant\"";
}

void TestTrayNotification::toastReachesTheDaemon()
{
    QFETCH(bool, playSound);
    QFETCH(QString, soundHint);
    TrayNotification tray;
    const QString text = QStringLiteral("Toast %1").arg(playSound);
    QVERIFY(showAndWait(tray, text, playSound) > 0);
    const QString icon = QCoreApplication::applicationDirPath() + "/trayicon.png";
    const QString expected = QStringLiteral("Notify \"ZemvoEnterprise\" 0 \"%1\" \"Zemvo Enterprise\" \"%2\" "
                                            "[\"default\", \"\"]")
                                 .arg(icon, text);
    const QString log = daemonLog();
    QVERIFY2(log.contains(expected), qPrintable(log));
    const QString line = log.mid(log.indexOf(expected)).section('\n', 0, 0);
    QVERIFY2(line.contains(soundHint), qPrintable(line));
    QVERIFY2(line.endsWith(" 1000"), qPrintable(line));
}

void TestTrayNotification::clickOpensLastNotifiedConversation_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<QString>("vGroupID");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("one-to-one") << false << "vg-ana" << "hello" << "You have a message from Ana Lima";
    QTest::newRow("anonymous") << true << "vg-ana" << "hello" << "You have a new message";
    QTest::newRow("room set to Only @Me, @all") << false << "S-launch" << "@ALL standup now"
                                                 << "Ana Lima mentioned everyone in Launch";
}

void TestTrayNotification::clickOpensLastNotifiedConversation()
{
    QFETCH(bool, anonymous);
    QFETCH(QString, vGroupID);
    QFETCH(QString, body);
    QFETCH(QString, text);
    m_settings->setShowAnonymousNotifications(anonymous);
    TrayNotification tray;
    TrayNotices notices(&tray);
    FakeHost host;
    host.settingsObject = m_settings.get();
    notices.setHost(&host);
    connect(&tray, &QSystemTrayIcon::messageClicked, &notices, &TrayNotices::slotTrayMessageClicked);

    ZemvoCore::ZemvoUser sender;
    sender.firstName = QStringLiteral("Ana");
    sender.lastName = QStringLiteral("Lima");
    ZemvoCore::ZemvoInbox message(1, false, QStringLiteral("m-1"), vGroupID, 1000, 0, 1800000000, 0,
                                  QStringLiteral("app-ana"), QStringLiteral("ana@example.org"), 1, &sender);
    message.senderUser = &sender;
    message.bodyText = body;
    ZemvoCore::ZemvoConvo room;
    room.vGroupID = vGroupID;
    room.convoType = 1;
    room.convoFlags = 1; // "Only @Me"
    if (vGroupID.startsWith('S'))
        message.convo = &room;
    QSignalSpy shown(WinToastLib::WinToast::instance(), &WinToastLib::WinToast::signalToastShown);
    notices.updateTrayAndNotify(true, &message);
    QVERIFY(shown.wait(10000));
    const qint64 id = shown.first().first().toLongLong();
    QVERIFY2(daemonLog().contains(QStringLiteral("\"Zemvo Enterprise\" \"%1\"").arg(text)), qPrintable(daemonLog()));
    QCOMPARE(notices.lastNotifiedConvo(), vGroupID);

    QSignalSpy clicked(&tray, &QSystemTrayIcon::messageClicked);
    emitMockSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {uint(id), QStringLiteral("default")});
    QVERIFY(clicked.wait(10000));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(host.activated, vGroupID);
    QCOMPARE(host.raised, 1);
}

void TestTrayNotification::clickAfterTrayIsGoneReachesNobody()
{
    auto tray = std::make_unique<TrayNotification>();
    int clicks = 0;
    connect(tray.get(), &QSystemTrayIcon::messageClicked, this, [&clicks] { ++clicks; });
    const qint64 id = showAndWait(*tray, QStringLiteral("soon gone"), false);
    QVERIFY(id > 0);
    tray.reset();
    emitMockSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {uint(id), QStringLiteral("default")});
    emitMockSignal(QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {uint(id), uint(2)});
    QTest::qWait(300);
    QCOMPARE(clicks, 0);
}

void TestTrayNotification::noticesWithoutAMessage_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text"); // empty: no notice
    QTest::newRow("unread count") << 3 << true << true << "You have 3 new messages";
    QTest::newRow("one unread") << 1 << false << true << "You have 1 new message";
    QTest::newRow("none unread, window in the back") << 0 << false << true << "You have a new message";
    QTest::newRow("none unread, window active") << 0 << true << true << "";
    QTest::newRow("notices off") << 3 << false << false << "";
}

// The badge follows the unread count whatever the notice preferences say.
void TestTrayNotification::noticesWithoutAMessage()
{
    QFETCH(int, unread);
    QFETCH(bool, windowActive);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    m_settings->setEnableNotifications(enabled);
    TrayNotification tray;
    TrayNotices notices(&tray);
    FakeHost host;
    host.settingsObject = m_settings.get();
    host.unread = unread;
    host.windowActive = windowActive;
    notices.setHost(&host);
    const QString line = QStringLiteral("\"Zemvo Enterprise\" \"%1\"").arg(text);
    const int before = daemonLog().count(line);
    QSignalSpy shown(WinToastLib::WinToast::instance(), &WinToastLib::WinToast::signalToastShown);
    notices.updateTrayAndNotify(false, nullptr);
    notices.updateTrayAndNotify(true, nullptr);
    QCOMPARE(host.badges, (QList<bool>{unread > 0, unread > 0}));
    if (text.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(shown.count(), 0);
    } else {
        QVERIFY(shown.wait(10000));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(daemonLog().count(line), before + 1);
    }
    m_settings->setEnableNotifications(true);
}

// The private bus: the test runs itself again inside dbus-run-session, so
// the desktop's own bus and notification daemon are never touched.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("ZEMVO_PRIVATE_SESSION_BUS")) {
        qputenv("ZEMVO_PRIVATE_SESSION_BUS", "1");
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        perror("dbus-run-session");
        return 1;
    }
    QApplication app(argc, argv);
    TestTrayNotification test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayNotification.moc"
