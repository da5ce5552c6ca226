// What the window refuses to send (blocked types, files over the network's
// limit, unreadable paths) and where a saved file goes (never outside the
// chosen folder, never over a file already there).
#include "EnvironmentMgr.h"
#include "WindowFileTransfers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestWindowFileTransfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusal_data();
    void refusal();
    void freeTarget_data();
    void freeTarget();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<EnvironmentMgr> m_environment;
};

void TestWindowFileTransfers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_environment = std::make_unique<EnvironmentMgr>(EnvironmentMgr::Enterprise, true);
    // The rows in refusal_data() are built around this limit. refusal() is static and gets only a
    // path, so the environment stays in a member that lives through every row.
    m_environment->setMaxUploadSize(1000);
}

void TestWindowFileTransfers::refusal_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("why"); // a part of the refusal; empty: sent
    QTest::newRow("allowed") << "report.pdf" << 999 << QString();
    QTest::newRow("at the limit") << "report.pdf" << 1000 << QString();
    // The limit itself passes: 1000 bytes go through, 1001 are refused.
    QTest::newRow("over the limit") << "report.pdf" << 1001 << "larger than";
    QTest::newRow("blocked type") << "setup.exe" << 10 << "of type EXE";
    QTest::newRow("blocked, upper and lower case") << "run.Sh" << 10 << "of type SH";
    QTest::newRow("no extension") << "README" << 10 << "of type NONE";
    // A leading dot starts the name, not an extension, so this counts as NONE just like README.
    QTest::newRow("a dot file only") << ".profile" << 10 << "of type NONE";
    // Size -1 leaves the file uncreated, and refusal() turns the empty name into gone.txt, which
    // no row writes.
    QTest::newRow("missing") << "" << -1 << "cannot be read";
}

void TestWindowFileTransfers::refusal()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, why);
    const QString path = m_dir.filePath(name.isEmpty() ? QStringLiteral("gone.txt") : name);
    if (size >= 0) {
        // The rows share m_dir, so report.pdf is emptied and rewritten at 999, 1000 and 1001
        // bytes. The end of this block closes the file, which flushes the bytes before refusal()
        // looks at the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(size, 'x'));
    }
    const QString refusal = WindowFileTransfers::refusal(path);
    if (why.isEmpty())
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    else
        QVERIFY2(refusal.contains(why), qPrintable(refusal));
}

void TestWindowFileTransfers::freeTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a.txt" << QStringList() << "a.txt";
    QTest::newRow("taken") << "a.txt" << QStringList{"a.txt"} << "a (1).txt";
    // The number goes before the extension and counts up until a name is free: (1) is taken here,
    // so (2).
    QTest::newRow("taken twice") << "a.txt" << QStringList{"a.txt", "a (1).txt"} << "a (2).txt";
    QTest::newRow("parent folder") << "../../etc/passwd" << QStringList() << "passwd";
    QTest::newRow("absolute") << "/etc/shadow" << QStringList() << "shadow";
    // Neither .. nor an empty name leaves a usable file name, so the name falls back to file.
    QTest::newRow("dots") << ".." << QStringList() << "file";
    QTest::newRow("empty") << "" << QStringList() << "file";
}

void TestWindowFileTransfers::freeTarget()
{
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    // A new folder for each row keeps an a.txt made for one row from counting as taken in the
    // next.
    QTemporaryDir folder;
    for (const QString &taken : existing) {
        QFile file(folder.filePath(taken));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(WindowFileTransfers::freeTarget(folder.path(), name), folder.filePath(expected));
}

QTEST_GUILESS_MAIN(TestWindowFileTransfers)
#include "tst_WindowFileTransfers.moc"
