#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include "ZemvoDataDirectories.h"

#include <zemvocore/ZemvoSecretString.h>

#include <cstdio>

// What the store tests share: keys, the Debian sqlcipher and sqlite3 command
// lines as independent readers and writers of store files, and a capture of
// every log line so tests can check what was (and was not) logged.
namespace StoreTest {

inline const QString keyHex = QStringLiteral("8c1f3b0a7d2e4f6091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7a8");
inline const QString otherKeyHex = QStringLiteral("11111111111111111111111111111111111111111111111111111111111111ff");

// Key texts as the store's key API carries them, and back for the tools.
inline zemvo::SecretString secret(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return zemvo::SecretString(utf8.constData(), std::size_t(utf8.size()));
}

inline QString text(const zemvo::SecretString &secretText)
{
    return QString::fromUtf8(secretText.data(), int(secretText.size()));
}

struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a script through a command-line tool on the file; `keyed` puts the
// raw-key pragma first.
inline CliResult runCli(const QString &tool, const QString &file, const QString &script,
                        const QString &key = QString())
{
    QProcess p;
    p.start(tool, {QStringLiteral("-batch"), file});
    QString text;
    if (!key.isEmpty())
        text += QStringLiteral("PRAGMA key = \"x'%1'\";\n").arg(key);
    text += script + QLatin1Char('\n');
    p.write(text.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class LogCapture
{
public:
    static LogCapture &instance()
    {
        static LogCapture capture;
        return capture;
    }
    void install() { qInstallMessageHandler(&LogCapture::handler); }
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    int count(const QString &needle)
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(needle) ? 1 : 0;
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        LogCapture &self = instance();
        QMutexLocker lock(&self.m_mutex);
        self.m_lines.append(message);
        if (qEnvironmentVariableIsSet("ZEMVO_TEST_ECHO_LOG"))
            fprintf(stderr, "log: %s\n", qPrintable(message));
    }
    QMutex m_mutex;
    QStringList m_lines;
};

} // namespace StoreTest

namespace StoreTest {
// Points the data directory of the process at the given folder.
// Once per process, before any other thread exists.
inline void useDataDirectory(const QString &path)
{
    setupDataDirectories(path);
}
} // namespace StoreTest
