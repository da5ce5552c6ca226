/*
 * Starts a private bus, runs the mock service on it as a child process and waits until the service
 * owns its name, so a test can read from it as soon as start returns true. The test's own
 * environment stays as it is: a test has to put address() into DBUS_SESSION_BUS_ADDRESS itself.
 */
#pragma once

// The desktop's address book service as python3-dbusmock plays it (the
// template eds_address_book.py beside this file), on a private session bus
// of the test's own, holding the vCards the test gives.

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class EdsAddressBookMock
{
public:
    static constexpr const char *kConnectionName = "eds-mock-bus";

    bool start(const QStringList &vcards)
    {
        if (!m_bus.start())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the child only, so that its --session option leads to the private bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_mock.setProcessEnvironment(env);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString parameters = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"vcards", QJsonArray::fromStringList(vcards)}}).toJson(QJsonDocument::Compact));
        m_mock.start(qEnvironmentVariable("ZEMVO_PYTHON3", QStringLiteral("/usr/bin/python3")),
                     {"-m", "dbusmock", "--session", "--template", QStringLiteral(ZEMVO_EDS_TEMPLATE), "--parameters",
                      parameters});
        if (!m_mock.waitForStarted(10000))
            return false;
        const QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QLatin1String(kConnectionName));
        const QString name = QStringLiteral("org.gnome.evolution.dataserver.AddressBook10");
        // A started process has not yet claimed its name, so this polls for up to 400 times 50 ms,
        // 20 seconds in all.
        for (int i = 0; i < 400 && !bus.interface()->isServiceRegistered(name); ++i)
            QTest::qWait(50);
        return bus.interface()->isServiceRegistered(name);
    }

    ~EdsAddressBookMock()
    {
        // The mock is stopped here, while m_bus still exists, since members are destroyed only
        // after this body.
        QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName));
        m_mock.terminate();
        m_mock.waitForFinished(5000);
    }

    QString address() const { return m_bus.address(); }

private:
    PrivateBus m_bus;
    QProcess m_mock;
};
