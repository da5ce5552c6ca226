// The device secret in a real Secret Service (GNOME keyring in a private
// D-Bus session): made once, found again by a second process, never written
// to the fallback file; without a bus the file form takes over.
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One process: installs the secret and prints where it lives and the cache
// key it gives (never the secret itself).
int runInner(const QString &dataDir)
{
    setupDataDirectories(dataDir);
    const ZemvoDeviceSecret::Place place = ZemvoDeviceSecret::install();
    CFStringRef id = cfStringFromQString(QStringLiteral("machine-secret-store"));
    int32_t status = 0;
    const QByteArray key = byteArrayFromCFData(zemvoDeviceCacheKey(id, &status), true);
    CFRelease(id);
    QTextStream(stdout) << "place=" << int(place) << " key=" << key.toHex()
                        << " file=" << (QFile::exists(ZemvoDeviceSecret::fallbackFilePath()) ? 1 : 0) << "\n";
    return 0;
}

} // namespace

class tst_ZemvoDeviceSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void secretLivesInTheStore();
};

void tst_ZemvoDeviceSecretStore::secretLivesInTheStore()
{
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()
        || QStandardPaths::findExecutable("dbus-run-session").isEmpty())
        QSKIP("gnome-keyring-daemon or dbus-run-session is not installed");
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    const QString data = dir.path() + "/data";
    QProcess store;
    store.start("dbus-run-session", {"--", "sh", QFINDTESTDATA("secret_service_session.sh"), dir.path() + "/home",
                                     self, "--inner", data});
    QVERIFY(store.waitForFinished(60000));
    const QString output = QString::fromUtf8(store.readAllStandardOutput());
    QVERIFY2(output.split('\n', Qt::SkipEmptyParts).size() == 2, qPrintable(output));
    const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines[0].startsWith("place=1 "), qPrintable(lines[0]));
    QVERIFY(lines[0].endsWith(" file=0"));
    QCOMPARE(lines[1], lines[0]); // the second process found the same secret

    // No bus: the private file holds a secret of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("XDG_CONFIG_HOME", dir.path() + "/home/.config");
    QProcess plain;
    plain.setProcessEnvironment(env);
    plain.start(self, {"--inner", data});
    QVERIFY(plain.waitForFinished(30000));
    const QString fallback = QString::fromUtf8(plain.readAllStandardOutput()).trimmed();
    QVERIFY2(fallback.startsWith("place=2 "), qPrintable(fallback));
    QVERIFY(fallback.endsWith(" file=1"));
    QVERIFY(fallback.section(' ', 1, 1) != lines[0].section(' ', 1, 1));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--inner")
        return runInner(QString::fromLocal8Bit(argv[2]));
    tst_ZemvoDeviceSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ZemvoDeviceSecretStore.moc"
