// The account's phone-number connections against the real test server over
// TLS, with a signed-in session: a link appears once the server took it, is
// confirmed with the code the server sent, comes back from the account's
// information and goes on removal; each failed confirmation says why.
#include "IDConnectHelper.h"
#include "SortedIDConnectHelperModel.h"

#include "EndingTaskThread.h"
#include "TaskServiceFixture.h"

#include "ZemvoDeviceMan.h"
#include "ZemvoLinkExternalIDContext.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace nettest;
using ZemvoCore::ZemvoDeviceMan;

// Each test gets a new helper and an emptied device manager from init(), while the server and the
// signed-in session of m_fixture last for the whole run. The helper hands its requests to the
// queue set in init(), which counts the finished ones in m_completions; tests wait on that count
// or on the rows. Because links persist on the server, cleanup() removes them before the helper
// goes.
class TestIDConnectHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void linkConfirmReloadRemove();
    void aNumberListedTwiceGetsOneRow();
    void failedConfirmationsSayWhy_data();
    void failedConfirmationsSayWhy();
    void emptyNumberConfirmsTheLastWaiting();
    void linksTheDeviceManagerKeeps();
    // Last: a second task service takes over the process-wide instance.
    void requestOutlivesTheModelUntilTheStop();

private:
    // Runs the model's requests on the real task service; each completion
    // reaches the model on this thread.
    bool settle(QSignalSpy &spy, int count = 1) { return waitForCount(spy, count); }
    QString codeFor(const QString &number);
    QStringList rows() const;
    void unlinkAll();

    TaskServiceFixture m_fixture;
    // Declared before m_tester, so that the tester is also destroyed first when the members are
    // torn down.
    std::unique_ptr<IDConnectHelper> m_helper;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Counts requests whose context has been destroyed, whatever their outcome. It restarts at
    // zero for each test, so a test may compare it with an absolute number.
    int m_completions = 0;
};

void TestIDConnectHelper::initTestCase()
{
    // Filled by the fixture when it cannot start and printed as the failure text. A failure here
    // makes Qt Test skip the test functions.
    QString why;
    QVERIFY2(m_fixture.start(&why), qPrintable(why));
}

void TestIDConnectHelper::cleanupTestCase()
{
    m_fixture.stop();
}

void TestIDConnectHelper::init()
{
    // The device manager is one instance for the process, so links kept by the previous test would
    // still take up its slots.
    ZemvoDeviceMan::instance().clear();
    m_helper = std::make_unique<IDConnectHelper>();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_helper.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_completions = 0;
    m_helper->setRequestQueue([this](ZemvoRequestContext *context) {
        // The end of the context serves as the sign that a request is over. The connection is made
        // before the request is queued, so even a very quick one is counted, and with this as
        // receiver the counter changes on the test's thread.
        connect(context, &QObject::destroyed, this, [this] { ++m_completions; });
        return m_fixture.service->makeRequest(context, false, 0);
    });
}

void TestIDConnectHelper::cleanup()
{
    // Must come first: the removals go out through m_helper and are counted by the lambda given to
    // it.
    unlinkAll();
    m_tester.reset();
    m_helper.reset();
}

// Reads the code from the server's own list of the user's links, so a test can confirm a number
// without receiving a message. An unlisted number gives an empty string.
QString TestIDConnectHelper::codeFor(const QString &number)
{
    for (const QJsonValue &id : m_fixture.server->externalIds(m_fixture.session->userIdHash())) {
        if (id.toObject().value("text").toString() == number)
            return id.toObject().value("code").toString();
    }
    return QString();
}

// One string per row in model order, such as "+15550100 waiting", so a single comparison checks
// number, state and order.
QStringList TestIDConnectHelper::rows() const
{
    QStringList out;
    for (int row = 0; row < m_helper->rowCount(); ++row) {
        const QModelIndex index = m_helper->index(row);
        out << index.data(IDConnectHelper::PhoneNumberRole).toString()
                   + (index.data(IDConnectHelper::ConfirmedRole).toBool() ? QStringLiteral(" confirmed")
                                                                          : QStringLiteral(" waiting"));
    }
    return out;
}

// What one test linked stays on the server for the next: take it back.
void TestIDConnectHelper::unlinkAll()
{
    for (const QJsonValue &id : m_fixture.server->externalIds(m_fixture.session->userIdHash())) {
        const QString number = id.toObject().value("text").toString();
        // A removal is sent only for a link the device manager holds, and it has three slots per
        // kind. With four numbers on the server the fourth would not fit, so the manager is
        // emptied and given just the number about to be removed.
        ZemvoDeviceMan::instance().clear();
        ZemvoDeviceMan::instance().addExternalId(2, number);
        const int before = m_completions;
        m_helper->removePhoneNumber(number);
        // Waits for this removal before the next pass clears the device manager again. If it times
        // out, the macro returns from unlinkAll() alone, and cleanup() still releases the helper.
        QTRY_COMPARE(m_completions, before + 1);
    }
    QCOMPARE(m_fixture.server->externalIds(m_fixture.session->userIdHash()).size(), 0);
}

void TestIDConnectHelper::linkConfirmReloadRemove()
{
    const QString number = QStringLiteral("+15550100");
    // Set up before the first link, so it sees both changes: one when the number starts waiting, a
    // second when it is confirmed.
    QSignalSpy verifying(m_helper.get(), &IDConnectHelper::verifyingNumberChanged);
    m_helper->addPhoneNumber(number);
    QTRY_COMPARE(rows(), QStringList{number + " waiting"});
    QVERIFY(m_helper->verifyingNumber());
    QCOMPARE(verifying.count(), 1);

    // Can be read now because the row appears once the server has taken the link, and the code is
    // stored with it.
    const QString code = codeFor(number);
    QVERIFY(!code.isEmpty());
    m_helper->verifyPhoneNumber(number, code);
    QTRY_COMPARE(rows(), QStringList{number + " confirmed"});
    QVERIFY(!m_helper->verifyingNumber());
    QCOMPARE(verifying.count(), 2);

    // A new sign-in reads the connection back from the account's information.
    m_helper->clear();
    QCOMPARE(m_helper->rowCount(), 0);
    // clear() emptied the model but left the link on the server, so the row that returns can come
    // only from this reload.
    m_helper->refresh();
    QTRY_COMPARE(rows(), QStringList{number + " confirmed"});
    SortedIDConnectHelperModel sorted;
    sorted.setSourceModel(m_helper.get());
    QCOMPARE(sorted.index(0, 0).data(IDConnectHelper::PhoneNumberRole).toString(), number);

    m_helper->removePhoneNumber(number);
    QTRY_COMPARE(m_helper->rowCount(), 0);
    QCOMPARE(m_fixture.server->externalIds(m_fixture.session->userIdHash()).size(), 0);
}

void TestIDConnectHelper::aNumberListedTwiceGetsOneRow()
{
    const QString number = QStringLiteral("+15550101");
    m_helper->addPhoneNumber(number);
    // The requests are counted from here: link is 1, confirmation 2, second link 3.
    QTRY_COMPARE(m_completions, 1);
    m_helper->verifyPhoneNumber(number, codeFor(number));
    QTRY_COMPARE(rows(), QStringList{number + " confirmed"});
    m_helper->addPhoneNumber(number);
    // The row count was already one before the second link, so only the third completion shows
    // that its answer has been handled.
    QTRY_COMPARE(m_completions, 3);
    QCOMPARE(m_helper->rowCount(), 1);
    QVERIFY(m_helper->verifyingNumber()); // the server sent a new code
}

void TestIDConnectHelper::failedConfirmationsSayWhy_data()
{
    // How many wrong codes to send. Zero stands for one attempt that the server is told to refuse
    // in another way.
    QTest::addColumn<int>("wrongCodes");
    QTest::addColumn<QString>("signal");
    QTest::newRow("a wrong code") << 1 << "errorVerifyingCode";
    QTest::newRow("too many wrong codes") << 4 << "errorSiemRateLimit";
    QTest::newRow("another refusal") << 0 << "errorUnknown";
}

// Exactly one of the three signals; the number stays unconfirmed.
void TestIDConnectHelper::failedConfirmationsSayWhy()
{
    QFETCH(int, wrongCodes);
    QFETCH(QString, signal);
    const QString number = QStringLiteral("+15550102");
    m_helper->addPhoneNumber(number);
    QTRY_COMPARE(rows(), QStringList{number + " waiting"});
    QSignalSpy wrong(m_helper.get(), &IDConnectHelper::errorVerifyingCode);
    QSignalSpy limited(m_helper.get(), &IDConnectHelper::errorSiemRateLimit);
    QSignalSpy unknown(m_helper.get(), &IDConnectHelper::errorUnknown);
    // The scripted answer has to be in place before the confirmation below is sent.
    if (wrongCodes == 0)
        QVERIFY(m_fixture.server->script(QJsonObject{{"path", "/verifyUserRegistrationCode.php"},
                                                     {"sealed", QJsonObject{{"status", 5}}},
                                                     {"sealedBase64", true}}));
    // The row with 0 still makes one attempt, as qMax(1, 0) is 1; the row with 4 makes four.
    const int attempts = qMax(1, wrongCodes);
    for (int i = 0; i < attempts; ++i)
        m_helper->verifyPhoneNumber(QString(), QStringLiteral("000000"));
    // Waits until there are as many signals as attempts, whichever they are, so the counts below
    // are taken after the last answer.
    QTRY_COMPARE(wrong.count() + limited.count() + unknown.count(), attempts);
    const QMap<QString, int> counts{{"errorVerifyingCode", int(wrong.count())},
                                    {"errorSiemRateLimit", int(limited.count())},
                                    {"errorUnknown", int(unknown.count())}};
    // Of four wrong codes one must end in the rate limit, so that signal is expected once and not
    // four times. The other two rows make a single attempt, and their signal must come once.
    QCOMPARE(counts.value(signal), signal == "errorSiemRateLimit" ? 1 : attempts);
    if (signal == "errorVerifyingCode")
        QCOMPARE(wrong.first(), (QVariantList{number, QStringLiteral("000000")}));
    QCOMPARE(rows(), QStringList{number + " waiting"});
    QVERIFY(m_helper->verifyingNumber());
}

void TestIDConnectHelper::emptyNumberConfirmsTheLastWaiting()
{
    const QString first = QStringLiteral("+15550103"), second = QStringLiteral("+15550104");
    m_helper->addPhoneNumber(first);
    // Each row is awaited before the next link, which fixes the order and makes the second number
    // the last one waiting.
    QTRY_COMPARE(m_helper->rowCount(), 1);
    m_helper->addPhoneNumber(second);
    QTRY_COMPARE(m_helper->rowCount(), 2);
    // The code belongs to the second number; tried on the first, it would not give the rows
    // expected below.
    m_helper->verifyPhoneNumber(QString(), codeFor(second));
    QTRY_COMPARE(rows(), (QStringList{first + " waiting", second + " confirmed"}));
    // Still true, because the first number goes on waiting.
    QVERIFY(m_helper->verifyingNumber());
}

// Three slots per kind; a removal of a link that is no longer stored never
// reaches the server.
void TestIDConnectHelper::linksTheDeviceManagerKeeps()
{
    for (const char *number : {"+15550110", "+15550111", "+15550112", "+15550113"}) {
        const int before = m_completions;
        m_helper->addPhoneNumber(QString::fromLatin1(number));
        QTRY_COMPARE(m_completions, before + 1);
    }
    // The model shows all four links although the device manager keeps three.
    QCOMPARE(m_helper->rowCount(), 4);
    QStringList kept;
    for (const auto &slot : ZemvoDeviceMan::instance().info().kind2Ids)
        kept << (slot ? slot->text : QString());
    QCOMPARE(kept, (QStringList{"+15550110", "+15550111", "+15550112"}));

    // These two contexts are not queued; their precondition check is called directly. This number
    // was not linked, so its removal has nothing to act on.
    ZemvoLinkExternalIDContext gone(2, QStringLiteral("+15550199"), true, 0);
    QVERIFY(!gone.checkPreconditions());
    QCOMPARE(gone.resultText, QStringLiteral("Link already removed."));
    ZemvoLinkExternalIDContext badMail(1, QStringLiteral("not an address"), false, 0);
    QVERIFY(!badMail.checkPreconditions());
    QCOMPARE(badMail.resultText, QStringLiteral("Email failed validation."));
}

// At quit the window's models go before the task service: the account
// reload a model asked for and the task thread never took is ended by the
// stop and released, though the model that would have read it is gone.
void TestIDConnectHelper::requestOutlivesTheModelUntilTheStop()
{
    auto *service = new ZemvoTaskService;
    EndingTaskThread ending(service);
    // Becomes null when the context is destroyed, which makes the release visible to the test.
    QPointer<ZemvoRequestContext> waiting;
    auto helper = std::make_unique<IDConnectHelper>();
    helper->setRequestQueue([&](ZemvoRequestContext *context) {
        waiting = context;
        return service->makeRequest(context, false, 0);
    });
    helper->refresh();
    QVERIFY(waiting);
    // The order is the point of the test: the thread is ended, then the model goes, then the
    // service, while the request is still held.
    ending.end();
    helper.reset();
    delete service;
    // No event loop runs here, so objects passed to deleteLater() would stay alive; this carries
    // out the pending deletions on this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!waiting);
}

QTEST_GUILESS_MAIN(TestIDConnectHelper)
#include "tst_IDConnectHelper.moc"
