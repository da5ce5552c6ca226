/*
 * Exercises the deep-link handler against real local sockets and real child processes: a test
 * keeps a handler listening here while a sender program delivers a link, then looks at the
 * activate signal and the static url(). The registration tests write a desktop entry and
 * mimeapps.list below a temporary folder and read them back, partly through outside tools. That
 * folder is shared by the test functions, and initTestCase points the XDG variables at it before a
 * handler can register anything. The value behind url() is process-wide, so it outlives the
 * handler that set it.
 */
#include "ZemvoDeepLinkHandler.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestZemvoDeepLinkHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondProcessHandsOverItsLink_data();
    void secondProcessHandsOverItsLink();
    void noRunningInstance();
    void oversizedLinkIsDropped();
    void staleSocketIsTakenOver();
    void secondHandlerDoesNotSteal();
    void setUrlDoesNotActivate();
    void registrationWritesValidEntry_data();
    void registrationWritesValidEntry();
    void registrationKeepsOtherAssociations();
    void fallbackSocketIsInAPrivateFolder();
    void relativeProgramPathBecomesAbsolute();

private:
    QString socketName(const QString &name) const { return m_dir.filePath(name); }
    // Returns the sender's exit code, or -1 when it crashes or does not finish within 10 seconds.
    int runSender(const QString &server, const QString &link);

    // Lives as long as the test object, so what one test writes, such as config/mimeapps.list, is
    // still there for the later ones.
    QTemporaryDir m_dir;
};

void TestZemvoDeepLinkHandler::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    QCoreApplication::setApplicationName("Zemvo Enterprise");
    // QSignalSpy stores signal arguments through the meta-type system, so the enum has to be known
    // before runSender spies on finished.
    qRegisterMetaType<QProcess::ExitStatus>();
}

// Runs the second process while this one keeps its event loop turning.
int TestZemvoDeepLinkHandler::runSender(const QString &server, const QString &link)
{
    QProcess sender;
    QSignalSpy finished(&sender, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    sender.start(QStringLiteral(ZEMVO_DEEPLINK_SENDER), {server, link});
    // The wait runs an event loop, which the handler in this thread needs to serve the sender; a
    // blocking waitForFinished would hold it up.
    if (!finished.wait(10000))
        return -1;
    return sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
}

void TestZemvoDeepLinkHandler::secondProcessHandsOverItsLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("activates");
    QTest::newRow("invite link") << "zemvoent://invite?code=ABC-123&network=acme" << true;
    QTest::newRow("sso link") << "zemvoent:sso/callback?state=x%20y" << true;
    // The bracket opens an IPv6 host and never closes it, so QUrl finds the link invalid even in
    // tolerant mode. The sender still has to end with 0.
    QTest::newRow("invalid link dropped") << "zemvoent://[::1" << false;
}

void TestZemvoDeepLinkHandler::secondProcessHandsOverItsLink()
{
    QFETCH(QString, link);
    QFETCH(bool, activates);
    ZemvoDeepLinkHandler first("zemvoent", socketName("links"));
    QVERIFY(first.isListening());
    QSignalSpy activated(&first, &ZemvoDeepLinkHandler::activate);

    QCOMPARE(runSender(first.serverName(), link), 0);
    if (activates) {
        QTRY_COMPARE(activated.count(), 1);
        const QUrl expected(link, QUrl::TolerantMode);
        QCOMPARE(activated.at(0).at(0).toUrl(), expected);
        QCOMPARE(ZemvoDeepLinkHandler::url(), expected);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(activated.count(), 0);
    }
}

void TestZemvoDeepLinkHandler::noRunningInstance()
{
    QCOMPARE(runSender(socketName("nobody"), "zemvoent://x"), 1);
}

void TestZemvoDeepLinkHandler::oversizedLinkIsDropped()
{
    ZemvoDeepLinkHandler first("zemvoent", socketName("big"));
    QSignalSpy activated(&first, &ZemvoDeepLinkHandler::activate);
    QLocalSocket client;
    client.connectToServer(first.serverName());
    QVERIFY(client.waitForConnected(2000));
    // The prefix has 11 bytes, so 20011 are sent. The handler shares this thread and gets its turn
    // only inside closed.wait, so the spy below is in place before the connection can be cut.
    client.write("zemvoent://" + QByteArray(20000, 'a'));
    QSignalSpy closed(&client, &QLocalSocket::disconnected);
    QVERIFY(closed.wait(5000));
    QCOMPARE(activated.count(), 0);
}

void TestZemvoDeepLinkHandler::staleSocketIsTakenOver()
{
    // A socket file whose owner exited without removing it.
    const QString path = socketName("stale");
    // bind() alone creates the file. At exit the kernel closes the descriptor but leaves the file,
    // and connecting to it is then refused because nobody listens.
    QCOMPARE(QProcess::execute("/usr/bin/python3",
                               {"-c", "import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])", path}),
             0);
    QVERIFY(QFileInfo::exists(path));
    ZemvoDeepLinkHandler first("zemvoent", path);
    QVERIFY(first.isListening());
    QSignalSpy activated(&first, &ZemvoDeepLinkHandler::activate);
    QCOMPARE(runSender(path, "zemvoent://after-crash"), 0);
    QTRY_COMPARE(activated.count(), 1);
}

void TestZemvoDeepLinkHandler::secondHandlerDoesNotSteal()
{
    ZemvoDeepLinkHandler first("zemvoent", socketName("owned"));
    // The same name while the first handler is alive: unlike a stale file, this socket has a
    // listener and must be left to it.
    ZemvoDeepLinkHandler second("zemvoent", socketName("owned"));
    QVERIFY(first.isListening());
    QVERIFY(!second.isListening());
    QSignalSpy activated(&first, &ZemvoDeepLinkHandler::activate);
    QCOMPARE(runSender(first.serverName(), "zemvoent://one"), 0);
    QTRY_COMPARE(activated.count(), 1);
    QCOMPARE(runSender(first.serverName(), "zemvoent://two"), 0);
    QTRY_COMPARE(activated.count(), 2);
    QCOMPARE(ZemvoDeepLinkHandler::url(), QUrl("zemvoent://two"));
}

void TestZemvoDeepLinkHandler::setUrlDoesNotActivate()
{
    ZemvoDeepLinkHandler handler("zemvoent", socketName("set"));
    QSignalSpy activated(&handler, &ZemvoDeepLinkHandler::activate);
    handler.setUrl(QUrl("zemvoent://from-command-line"));
    QCOMPARE(ZemvoDeepLinkHandler::url(), QUrl("zemvoent://from-command-line"));
    // An empty URL is ignored: it neither replaces the stored link nor raises the signal.
    handler.onActivate(QUrl());
    QCOMPARE(ZemvoDeepLinkHandler::url(), QUrl("zemvoent://from-command-line"));
    QCOMPARE(activated.count(), 0);
}

void TestZemvoDeepLinkHandler::registrationWritesValidEntry_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("dataLocation");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/zemvo/zemvo-desktop" << ""
                           << "Exec=\"/opt/zemvo/zemvo-desktop\" %u";
    QTest::newRow("data location") << "/opt/zemvo/zemvo-desktop" << "/home/u/Zemvo Data"
                                   << "Exec=\"/opt/zemvo/zemvo-desktop\" -datalocation \"/home/u/Zemvo Data\" %u";
    // Two layers of escaping add up here. Quoting puts a backslash before a quote, a dollar sign
    // and a backslash, then the key file's string rules double each backslash. So a quote gets two
    // backslashes in front, and the single backslash before zemvo becomes two and then four. The
    // percent sign is doubled instead, as it would otherwise start a field code.
    QTest::newRow("reserved characters") << "/opt/my \"z\" $HOME/100%/bin\\zemvo" << ""
                                         << "Exec=\"/opt/my \\\\\"z\\\\\" \\\\$HOME/100%%/bin\\\\\\\\zemvo\" %u";
}

void TestZemvoDeepLinkHandler::registrationWritesValidEntry()
{
    QFETCH(QString, executable);
    QFETCH(QString, dataLocation);
    QFETCH(QString, exec);
    ZemvoDeepLinkHandler handler("zemvoent", socketName("reg"));
    const QString entry = handler.registerProtocol(executable, dataLocation);
    QCOMPARE(entry, m_dir.filePath("data/applications/zemvoent-url-handler.desktop"));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QVERIFY(lines.contains(exec));
    QVERIFY(lines.contains("MimeType=x-scheme-handler/zemvoent;"));

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {entry});
    // If the tool is not installed, this returns false and the test fails instead of passing
    // without the validation.
    QVERIFY(validate.waitForFinished(10000));
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());

    // GLib reads the entry as a launcher would: the arguments come back as
    // they were given, the link in place of the field code.
    QProcess glib;
    glib.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The layers come off in the reverse order: get_string undoes the key file escapes, the
    // replacements resolve the field codes, and shell_parse_argv removes the quoting. The four
    // backslashes of the last row become two and then one.
    glib.start("/usr/bin/python3",
               {"-c",
                "import sys\n"
                "from gi.repository import GLib\n"
                "k = GLib.KeyFile()\n"
                "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
                "cmd = k.get_string('Desktop Entry', 'Exec')\n"
                "cmd = cmd.replace('%u', 'LINK').replace('%%', '%')\n"
                "print('\\n'.join(GLib.shell_parse_argv(cmd)[1]), end='')\n",
                entry});
    QVERIFY(glib.waitForFinished(10000));
    QStringList expected{executable};
    if (!dataLocation.isEmpty())
        expected << "-datalocation" << dataLocation;
    expected << "LINK";
    QCOMPARE(QString::fromUtf8(glib.readAllStandardOutput()).split('\n'), expected);

    // A line break in the path would end the Exec value and begin another key, so registration
    // refuses it and reports that by an empty string.
    QVERIFY(handler.registerProtocol("/opt/zemvo\nExec=/bin/evil", QString()).isEmpty());
}

void TestZemvoDeepLinkHandler::registrationKeepsOtherAssociations()
{
    QDir().mkpath(m_dir.filePath("config"));
    QFile list(m_dir.filePath("config/mimeapps.list"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/zemvoent=old.desktop\n"
               "[Added Associations]\nimage/png=viewer.desktop;\n");
    list.close();

    ZemvoDeepLinkHandler handler("zemvoent", socketName("assoc"));
    QVERIFY(!handler.registerProtocol("/opt/zemvo/zemvo-desktop", QString()).isEmpty());
    // Registering twice must give the same file as registering once, without a duplicate line or a
    // changed order.
    QVERIFY(!handler.registerProtocol("/opt/zemvo/zemvo-desktop", QString()).isEmpty());
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(list.readAll()),
             QString("[Default Applications]\ntext/html=browser.desktop\n"
                     "x-scheme-handler/zemvoent=zemvoent-url-handler.desktop\n"
                     "[Added Associations]\nimage/png=viewer.desktop;\n"));
}

// Without XDG_RUNTIME_DIR the socket lives in a 0700 folder of this user;
// a folder another user (or a link) holds at that name is refused.
void TestZemvoDeepLinkHandler::fallbackSocketIsInAPrivateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    // Qt's own stand-in runtime folder, once another user holds it, gives
    // no runtime folder at all: the case the fallback is for.
    const QString qtRuntime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Makes sure TMPDIR took effect before the chown below, so that no folder outside tmp changes
    // its owner.
    QVERIFY(qtRuntime.startsWith(tmp.path() + "/"));
    if (::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    // The id only has to differ from the current user's; Qt then gives no runtime folder, as the
    // next check confirms.
    QCOMPARE(::chown(QFile::encodeName(qtRuntime).constData(), 65534, 65534), 0);
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());
    const QString name = ZemvoDeepLinkHandler::defaultServerName("zemvotest");
    QVERIFY(!name.isEmpty());
    QVERIFY(!name.startsWith(qtRuntime));
    const QString folder = QFileInfo(name).absolutePath();
    QVERIFY(folder.startsWith(tmp.path() + "/"));
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(unsigned(st.st_mode & 0777), 0700u);
    {
        // Without a second argument the handler listens at the default name. The block ends it
        // before the folder is altered.
        ZemvoDeepLinkHandler handler("zemvotest");
        QVERIFY(QFileInfo::exists(name)); // listening there
    }
    // A folder open to others at the name is not used.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther
                                              | QFileDevice::ExeOther));
    // Each ignoreMessage call covers one warning and fails the test if it never comes, so the
    // warning is required as well as tolerated.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no private folder for the link socket"));
    QVERIFY(ZemvoDeepLinkHandler::defaultServerName("zemvotest").isEmpty());
    // Nor a link planted at the name.
    QVERIFY(QDir(folder).removeRecursively());
    // The link leads to tmp, a 0700 folder of this very user, so a check that followed the link
    // would accept it. Only looking at the link itself gives the refusal.
    QVERIFY(QFile::link(tmp.path(), folder));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no private folder for the link socket"));
    QVERIFY(ZemvoDeepLinkHandler::defaultServerName("zemvotest").isEmpty());
    qputenv("TMPDIR", oldTmp);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

void TestZemvoDeepLinkHandler::relativeProgramPathBecomesAbsolute()
{
    ZemvoDeepLinkHandler handler("zemvorel", socketName("rel"));
    const QString entry = handler.registerProtocol("./zemvo-desktop", QString());
    QVERIFY(!entry.isEmpty());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The relative path is not joined to the working directory: the entry names the running
    // binary, here the test program.
    QVERIFY2(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\" %u"), qPrintable(text));
    // Registering again as the default changes nothing in mimeapps.list.
    const QString list = m_dir.filePath("config/mimeapps.list");
    // A rewrite replaces the file (a new inode); no rewrite keeps it.
    const auto inodeOf = [](const QString &path) {
        struct stat st {};
        // 0 stands for a file that cannot be examined. The check on before rules it out, so two
        // failed lookups cannot pass as an unchanged file.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inodeOf(list);
    QVERIFY(before != 0);
    QVERIFY(!handler.registerProtocol("./zemvo-desktop", QString()).isEmpty());
    QCOMPARE(inodeOf(list), before);
}

QTEST_GUILESS_MAIN(TestZemvoDeepLinkHandler)
#include "tst_ZemvoDeepLinkHandler.moc"
