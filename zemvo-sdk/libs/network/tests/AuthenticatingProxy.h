/*
 * Runs tinyproxy as a child process on a configuration written to a temporary folder. start()
 * picks the port, writes the file, launches the program and polls until a connection succeeds;
 * port() is of use only after that.
 */
#pragma once

// A real HTTP proxy that asks for Basic credentials (tinyproxy, user
// "proxyuser", password "proxypass"), on a free loopback port, for the
// lifetime of the object.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

class AuthenticatingProxy
{
public:
    static bool available() { return !QStandardPaths::findExecutable("tinyproxy").isEmpty(); }

    ~AuthenticatingProxy() { stop(); }

    // Starts the proxy and waits until it accepts connections; false with
    // the reason otherwise.
    bool start(QString *why)
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return fail(why, QStringLiteral("no free loopback port"));
        m_port = probe.serverPort();
        // Port 0 let the system choose a free port; the probe must let go of it before tinyproxy
        // can bind it.
        probe.close();
        QFile config(m_files.filePath("tinyproxy.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return fail(why, QStringLiteral("cannot write the proxy's configuration"));
        config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nLogLevel Error\nMaxClients 50\n"
                                    "Allow 127.0.0.1\nBasicAuth proxyuser proxypass\n")
                         .arg(m_port)
                         .toLatin1());
        // Closing flushes the text to disk, which has to happen before tinyproxy reads it.
        config.close();
        // "-d" keeps tinyproxy in the foreground. As a daemon it would leave m_process, and
        // neither state() nor terminate() would reach it.
        m_process.start("tinyproxy", {"-d", "-c", config.fileName()});
        if (!m_process.waitForStarted())
            return fail(why, QStringLiteral("tinyproxy did not start"));
        QElapsedTimer waited;
        waited.start();
        // A started process may not be listening yet, so connections are tried for about 5
        // seconds, or until the process is seen to have ended.
        while (waited.elapsed() < 5000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100))
                return true;
            if (m_process.state() != QProcess::Running)
                break;
            QThread::msleep(20);
        }
        return fail(why, QStringLiteral("tinyproxy does not accept connections"));
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }

private:
    static bool fail(QString *why, const QString &reason)
    {
        if (why)
            *why = reason;
        return false;
    }

    // Declared before m_process and so destroyed after it: the folder outlasts the process that
    // uses it.
    QTemporaryDir m_files;
    QProcess m_process;
    quint16 m_port = 0;
};
