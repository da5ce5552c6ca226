// The e-mail sign-up against a real test server over TLS: what is typed
// wrong is refused before anything is sent; the mailed code proves the
// address, three wrong codes void it, and a new code then works. The code
// is read from the server's mailbox, as a person reads their inbox.
#include "EmailSignUp.h"

#include "RuntimeWithTestServer.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

char g_program[] = "zemvo-desktop";
// In milliseconds: a stage that is not reached within 30 seconds fails the test.
constexpr int kWait = 30000;
const QString kAddress = QStringLiteral("new.person@example.org");
const QString kPassword = QStringLiteral("a-new-password-1");

} // namespace

class tst_EmailSignUp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void wrongCodesVoidTheCode();

private:
    QString mailedCode(const QString &address);
    bool waitForStage(EmailSignUp &signUp, int stage);
    int provisionCalls();

    // One server serves all the tests, so its mailbox and its request log carry over from one test
    // to the next.
    nettest::RuntimeTestBed m_bed;
};

void tst_EmailSignUp::initTestCase()
{
    // start() answers with an error text; an empty one means that the server is running, and any
    // other is shown as the reason of the failure.
    const QString error = m_bed.start(g_program);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_EmailSignUp::cleanupTestCase()
{
    m_bed.stop();
}

// The mailbox is keyed by the address in lower case. An address without a code gives an empty
// string, which is how the test below sees that a code was voided.
QString tst_EmailSignUp::mailedCode(const QString &address)
{
    return m_bed.server->signUpMail().value(address.toLower()).toString();
}

// Waiting this way keeps the event loop running, without which no network answer would be
// delivered.
bool tst_EmailSignUp::waitForStage(EmailSignUp &signUp, int stage)
{
    return QTest::qWaitFor([&] { return signUp.stage() == stage; }, kWait);
}

// Counts from the server's own log, so it shows what really arrived and not what the client
// believes it sent.
int tst_EmailSignUp::provisionCalls()
{
    int calls = 0;
    for (const QJsonValue &entry : m_bed.server->requests())
        calls += entry.toObject().value("target").toString().endsWith("/provisionUser.php") ? 1 : 0;
    return calls;
}

// Each row breaks one rule and keeps the others, so the expected fragment can come only from that
// rule. In "no password" both fields are empty and therefore equal, which rules out the "do not
// match" error.
void tst_EmailSignUp::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");
    QTest::newRow("not an address") << "new.person" << kPassword << kPassword << "valid e-mail address";
    QTest::newRow("no password") << kAddress << QString() << QString() << "choose a password";
    QTest::newRow("passwords differ") << kAddress << kPassword << "a-new-password-2" << "do not match";
}

void tst_EmailSignUp::refusedBeforeAnythingIsSent()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    EmailSignUp signUp;
    // Compared as a difference, because the log may already hold calls made by other tests.
    const int before = provisionCalls();
    signUp.requestCode(email, password, confirmation);
    QCOMPARE(signUp.stage(), int(EmailSignUp::EnterAddress));
    QVERIFY2(signUp.errorText().contains(error), qPrintable(signUp.errorText()));
    // Gives a request sent by mistake time to reach the server; counting at once could miss it.
    QTest::qWait(200);
    QCOMPARE(provisionCalls(), before);
}

// Walks one sign-up through three wrong codes, the refusal of the voided code, and a new code that
// succeeds.
void tst_EmailSignUp::wrongCodesVoidTheCode()
{
    EmailSignUp signUp;
    QSignalSpy registration(&signUp, &EmailSignUp::registrationRequested);
    signUp.requestCode(kAddress, kPassword, kPassword);
    QVERIFY(waitForStage(signUp, EmailSignUp::EnterCode));
    const QString code = mailedCode(kAddress);
    QCOMPARE(code.size(), 6);
    // The next number, padded to six digits, is always wrong but well formed: "000041" gives
    // "000042", and "999999" wraps round to "000000".
    const QString wrong = QStringLiteral("%1").arg((code.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
    for (int attempt = 0; attempt < 3; ++attempt) {
        signUp.submitCode(wrong);
        QVERIFY(waitForStage(signUp, EmailSignUp::EnterCode));
        QVERIFY2(signUp.errorText().contains("not the code"), qPrintable(signUp.errorText()));
    }
    // Voided: the code that was right is refused now.
    QVERIFY(mailedCode(kAddress).isEmpty());
    signUp.submitCode(code);
    QVERIFY(waitForStage(signUp, EmailSignUp::EnterCode));
    QVERIFY(!signUp.errorText().isEmpty());
    // None of the four refused codes may have led to a registration.
    QCOMPARE(registration.count(), 0);

    signUp.resendCode();
    QVERIFY(waitForStage(signUp, EmailSignUp::EnterCode));
    const QString fresh = mailedCode(kAddress);
    QCOMPARE(fresh.size(), 6);
    // Typed in two groups, "123456" as "123 456", to show that a blank inside the code is
    // accepted.
    signUp.submitCode(fresh.left(3) + QLatin1Char(' ') + fresh.mid(3));
    QVERIFY(waitForStage(signUp, EmailSignUp::Registering));
    QCOMPARE(registration.count(), 1);
    QCOMPARE(registration.first().at(0).toString(), kAddress);
    QCOMPARE(registration.first().at(1).toString(), kPassword);
    // The third argument is checked only for being present, since the test has no value to compare
    // it with.
    QVERIFY(!registration.first().at(2).toString().isEmpty());
    // The transaction is used once: the sign-up holds no password now.
    signUp.resendCode();
    QCOMPARE(signUp.stage(), int(EmailSignUp::Registering));
}

QTEST_GUILESS_MAIN(tst_EmailSignUp)
#include "tst_EmailSignUp.moc"
