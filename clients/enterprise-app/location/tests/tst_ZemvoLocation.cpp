// Location sharing with Qt's NMEA source reading recorded fixes: the
// preview gets the position once per request, the errors say what went
// wrong, the live share's end of sharing is the clock's now plus the
// time-to-live and is kept by updates, and no coordinate is ever logged.
#include "ZemvoLocation.h"

#include <QBuffer>
#include <QNmeaPositionInfoSource>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

#include <memory>

namespace {

// 47.376890 N, 8.541690 E
const QByteArray kFixes = "$GPGGA,123519,4722.6134,N,00832.5014,E,1,08,0.9,545.4,M,46.9,M,,*4F\r\n"
                          "$GPRMC,123519,A,4722.6134,N,00832.5014,E,000.0,000.0,010127,,,A*72\r\n"
                          "$GPRMC,123520,A,4722.6134,N,00832.5014,E,000.0,000.0,010127,,,A*78\r\n";

// Global because a Qt message handler is a plain function and cannot carry an object.
QStringList g_log;
// Only collects; while it is installed, the lines do not reach the handler it replaced.
void keepLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

// What the main window is asked to show.
class FakeWindow : public QObject
{
    Q_OBJECT
public:
    // Called by name, so the six QVariant parameters have to match the arguments
    // slotPositionUpdated passes. Otherwise the call fails and the list of calls stays empty.
    Q_INVOKABLE void showMapPreview(QVariant latitude, QVariant longitude, QVariant expiration, QVariant editTime,
                                    QVariant sendLocation, QVariant msgId)
    {
        calls << QVariantList{latitude, longitude, expiration, editTime, sendLocation, msgId};
        emit shown();
    }
    QList<QVariantList> calls;
signals:
    void shown();
    // This signal and the next three are connected by their text in connectMainWindow; a changed
    // parameter type would leave the slot unconnected.
    void sigGetLocation();
    void sigShareLocation(double latitude, double longitude);
    void sigStartLocationShare(QString msgId, double latitude, double longitude, int ttl);
    void sigUpdateLocationShare(QString msgId, double latitude, double longitude, int ttl);
};

// Qt's NMEA source, counting the updates asked of it.
class CountingNmeaSource : public QNmeaPositionInfoSource
{
public:
    // In simulation mode the source replays the recorded sentences by their time stamps, so the
    // fix at 12:35:20 follows the one at 12:35:19 a second later.
    explicit CountingNmeaSource(QObject *parent) : QNmeaPositionInfoSource(SimulationMode, parent) {}
    // Virtual in the base class, so calls through a QGeoPositionInfoSource pointer are counted
    // too. The base version still has to run, or no fix would arrive.
    void requestUpdate(int timeout) override
    {
        ++requests;
        QNmeaPositionInfoSource::requestUpdate(timeout);
    }
    int requests = 0;
};

// One entry per send of either kind; an empty msgId tells a new message from an edit.
struct Sent {
    QString vGroupID, msgId;
    double latitude, longitude;
    qint64 expiration;
};

} // namespace

class TestZemvoLocation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void aFixFromNmeaOpensThePreviewOnce();
    void aSecondRequestWhilePendingAsksNothing();
    void sourceErrorsSayWhat_data();
    void sourceErrorsSayWhat();
    void noSourceLogsOnly();
    void liveShareExpirations_data();
    void liveShareExpirations();
    void nothingIsSentWithoutAConversation();

private:
    // By default the source replays the recorded fixes; an empty array gives one that never finds
    // a position.
    ZemvoLocation::Hooks hooks(const QByteArray &fixes = kFixes);

    QObject m_front; // the front controller's place as parent
    FakeWindow m_window;
    QList<Sent> m_sent;
    QStringList m_messages;
    QString m_vGroupID = QStringLiteral("vgroup-1");
    // A fixed time, so the expected ends of sharing are exact numbers.
    qint64 m_now = 1798770000;
    bool m_withClock = true;
    // This and m_source point into objects owned by the ZemvoLocation of the running test; they
    // are valid only while it lives and after its first request.
    QBuffer *m_nmea = nullptr;
    CountingNmeaSource *m_source = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// Runs before every test function and every data row, so changes to the conversation or the clock
// do not carry over.
void TestZemvoLocation::init()
{
    m_sent.clear();
    m_messages.clear();
    m_window.calls.clear();
    m_withClock = true;
    m_vGroupID = QStringLiteral("vgroup-1");
    g_log.clear();
    m_previous = qInstallMessageHandler(keepLog);
}

// The previous handler comes back first, so a failure reported below is printed and not collected.
void TestZemvoLocation::cleanup()
{
    qInstallMessageHandler(m_previous);
    // Whatever the test did, no coordinate reached the log.
    for (const QString &line : qAsConst(g_log)) {
        // Covers both notations: 47.37 and 8.54 are the decimal degrees, 4722 the start of the
        // NMEA latitude. There 4722.6134 means 47 degrees and 22.6134 minutes, and 22.6134 / 60
        // gives 0.37689.
        QVERIFY2(!line.contains(QLatin1String("47.37")) && !line.contains(QLatin1String("8.54"))
                     && !line.contains(QLatin1String("4722")),
                 qPrintable(line));
    }
}

// Replaces everything a test could reach outside itself. checkForUnverified stays empty, which
// ZemvoLocation has to accept.
ZemvoLocation::Hooks TestZemvoLocation::hooks(const QByteArray &fixes)
{
    ZemvoLocation::Hooks h;
    h.showMessage = [this](const QString &text, const QString &title) { m_messages << title + ": " + text; };
    h.currentVGroupID = [this] { return m_vGroupID; };
    h.clockSeconds = [this]() -> qint64 { return m_withClock ? m_now : -1; };
    // Runs at the first request, long after this function has returned, so the fixes are captured
    // by value.
    h.createSource = [this, fixes](QObject *owner) -> QGeoPositionInfoSource * {
        auto *source = m_source = new CountingNmeaSource(owner);
        // The buffer belongs to the source and the source to the owner, so all of it goes with the
        // ZemvoLocation.
        m_nmea = new QBuffer(source);
        // Before opening, because QBuffer ignores setData while it is open.
        m_nmea->setData(fixes);
        m_nmea->open(QIODevice::ReadOnly);
        source->setDevice(m_nmea);
        return source;
    };
    h.sendLocation = [this](const QString &vGroupID, double latitude, double longitude, qint64 expiration) {
        m_sent << Sent{vGroupID, QString(), latitude, longitude, expiration};
        // An empty text means the message went out.
        return QString();
    };
    h.sendLocationEdit = [this](const QString &vGroupID, const QString &msgId, double latitude, double longitude,
                                qint64 expiration) {
        m_sent << Sent{vGroupID, msgId, latitude, longitude, expiration};
        return QString();
    };
    return h;
}

void TestZemvoLocation::aFixFromNmeaOpensThePreviewOnce()
{
    ZemvoLocation location(hooks(), &m_front);
    location.connectMainWindow(&m_window);
    emit m_window.sigGetLocation();
    // The fix arrives through the event loop, so the test has to wait for it.
    QTRY_COMPARE(m_window.calls.size(), 1);
    QCOMPARE(m_source->requests, 1);
    const QVariantList call = m_window.calls.first();
    // The source computes degrees from minutes, so the values are compared with a tolerance and
    // not for equality.
    QVERIFY(qAbs(call.at(0).toDouble() - 47.37689) < 1e-5);
    QVERIFY(qAbs(call.at(1).toDouble() - 8.54169) < 1e-5);
    QCOMPARE(call.at(2).toString(), QString());
    QCOMPARE(call.at(3).toString(), QString());
    // The fifth argument is the true that slotPositionUpdated passes; the other three after the
    // coordinates are empty texts.
    QCOMPARE(call.at(4).toBool(), true);
    QCOMPARE(call.at(5).toString(), QString());
    QVERIFY(m_messages.isEmpty());

    // CONFIRM LOCATION sends a one-off location to the open conversation.
    emit m_window.sigShareLocation(call.at(0).toDouble(), call.at(1).toDouble());
    // Signal and slot share a thread, so the send is complete when emit returns.
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first().vGroupID, QStringLiteral("vgroup-1"));
    QCOMPARE(m_sent.first().expiration, 0);
    QVERIFY(qAbs(m_sent.first().latitude - 47.37689) < 1e-5);
}

void TestZemvoLocation::aSecondRequestWhilePendingAsksNothing()
{
    // No fix yet: the request stays pending.
    ZemvoLocation location(hooks(QByteArray()), &m_front);
    // The first call creates the source and asks it; the second finds the request pending and
    // returns.
    location.slotGetLocation();
    location.slotGetLocation();
    QCOMPARE(m_source->requests, 1);
    // An answer, even "no error", ends the request: the next one asks.
    location.slotPositionError(QGeoPositionInfoSource::NoError);
    location.slotGetLocation();
    QCOMPARE(m_source->requests, 2);
}

void TestZemvoLocation::sourceErrorsSayWhat_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("shown");
    // The expected text is the title, a colon and the message, joined the way the showMessage hook
    // of this test stores them.
    QTest::newRow("access") << int(QGeoPositionInfoSource::AccessError)
                            << "SHARE CURRENT LOCATION ERROR: You do not have access to location services. It is "
                               "required that your system either have Wi-Fi and/or a GPS device connected and active, "
                               "and location services must be enabled. Please check your location settings at:\n\n"
                               "Settings -> Privacy -> Location";
    QTest::newRow("closed") << int(QGeoPositionInfoSource::ClosedError)
                            << "SHARE CURRENT LOCATION ERROR: The positioning backend closed the connection, which "
                               "happens for example in case the user is switching location services to off. As soon "
                               "as the location service is re-enabled regular updates will resume.";
    QTest::newRow("unknown") << int(QGeoPositionInfoSource::UnknownSourceError)
                             << "SHARE CURRENT LOCATION ERROR: An unidentified error occurred with position source.";
    // An empty text stands for no message at all.
    QTest::newRow("none") << int(QGeoPositionInfoSource::NoError) << QString();
}

void TestZemvoLocation::sourceErrorsSayWhat()
{
    QFETCH(int, error);
    QFETCH(QString, shown);
    ZemvoLocation location(hooks(QByteArray()), &m_front);
    // Makes a request pending, so that the error below has one to end.
    location.slotGetLocation();
    // Handed straight to the slot, past onSourceError, so no error is stored and the next request
    // asks the source instead of showing the text again.
    location.slotPositionError(QGeoPositionInfoSource::Error(error));
    QCOMPARE(m_messages, shown.isEmpty() ? QStringList() : QStringList{shown});
    // Nothing pending afterwards.
    location.slotGetLocation();
    QCOMPARE(m_source->requests, 2);

    // Without a parent nothing is shown.
    m_messages.clear();
    // Its hooks include showMessage, so the missing parent is all that keeps the message from
    // appearing.
    ZemvoLocation orphan(hooks());
    orphan.slotPositionError(QGeoPositionInfoSource::Error(error));
    QVERIFY(m_messages.isEmpty());
}

void TestZemvoLocation::noSourceLogsOnly()
{
    ZemvoLocation::Hooks h = hooks();
    // Set to give null and not left empty: the constructor would fill an empty hook with the
    // platform's own source.
    h.createSource = [](QObject *) -> QGeoPositionInfoSource * { return nullptr; };
    ZemvoLocation location(h, &m_front);
    location.slotGetLocation();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(g_log.join('\n').contains(QLatin1String("GET LOCATION: Failed to retrieve default position source.")));
}

void TestZemvoLocation::liveShareExpirations_data()
{
    QTest::addColumn<bool>("clock");
    QTest::addColumn<qint64>("start");
    // The clock's now plus 7200 seconds is 1798777200. In the row without a clock, now counts as
    // -1, which gives 7199.
    QTest::newRow("application clock") << true << qint64(1798770000 + 7200);
    QTest::newRow("no clock") << false << qint64(7199);
}

void TestZemvoLocation::liveShareExpirations()
{
    QFETCH(bool, clock);
    QFETCH(qint64, start);
    m_withClock = clock;
    ZemvoLocation location(hooks(), &m_front);
    location.connectMainWindow(&m_window);
    // The id "old" must not turn up in what is sent, since starting a share ignores it.
    emit m_window.sigStartLocationShare(QStringLiteral("old"), 47.37689, 8.54169, 7200);
    // A ttl of 0 has to repeat the end set at the start; the -1 after it has to arrive unchanged.
    emit m_window.sigUpdateLocationShare(QStringLiteral("live-1"), 47.37689, 8.54169, 0);
    emit m_window.sigUpdateLocationShare(QStringLiteral("live-1"), 47.37689, 8.54169, -1);
    QCOMPARE(m_sent.size(), 3);
    // A live share begins as a new location message.
    QCOMPARE(m_sent.at(0).msgId, QString());
    // The start and the first update carry the same end: updating a position does not prolong the
    // share.
    QCOMPARE(m_sent.at(0).expiration, start);
    QCOMPARE(m_sent.at(1).msgId, QStringLiteral("live-1"));
    QCOMPARE(m_sent.at(1).expiration, start);
    QCOMPARE(m_sent.at(2).expiration, -1);
}

void TestZemvoLocation::nothingIsSentWithoutAConversation()
{
    // With no conversation open, all three kinds of send have to stop without a message.
    m_vGroupID.clear();
    ZemvoLocation location(hooks(), &m_front);
    location.slotShareLocation(47.37689, 8.54169);
    location.slotStartLocationShare(QString(), 47.37689, 8.54169, 7200);
    location.slotUpdateLocationShare(QStringLiteral("m"), 47.37689, 8.54169, 0);
    QVERIFY(m_sent.isEmpty());
    // Nor without the front controller.
    m_vGroupID = QStringLiteral("vgroup-1");
    // The conversation id is back and the send hooks are set, so only the missing parent can stop
    // these calls.
    ZemvoLocation orphan(hooks());
    orphan.slotShareLocation(47.37689, 8.54169);
    orphan.slotStartLocationShare(QString(), 47.37689, 8.54169, 7200);
    orphan.slotUpdateLocationShare(QStringLiteral("m"), 47.37689, 8.54169, 0);
    QVERIFY(m_sent.isEmpty());
    // Shows that the check for the parent stopped the send, and not an empty conversation id.
    QVERIFY(g_log.join('\n').contains(QLatin1String("SLOT SHARE LOCATION: Invalid zemvoQuickMain instance")));
}

// Runs on a core application, so the tests need no display.
QTEST_GUILESS_MAIN(TestZemvoLocation)
#include "tst_ZemvoLocation.moc"
