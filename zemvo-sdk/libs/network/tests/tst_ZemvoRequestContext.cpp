// The request layer without a server: labels, request templates, bodies,
// per-request pins, the revocation list and the worker's follow-up kinds.
#include "EnvironmentMgr.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPreRegistrationData.h"
#include "ZemvoProcessValues.h"
#include "ZemvoRequestContext.h"
#include "ZemvoRevocationList.h"
#include "ZemvoTaskService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Fails its preconditions on purpose, so it runs through the worker's error path without a request
// or a network. The signal tells the test that processError was reached.
class FailingContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // The follow-up kind is passed as a plain number and cast, so rows can name it directly; tests
    // that are not about follow-ups pass 0.
    FailingContext(int followUp, bool takeOver)
        : ZemvoRequestContext(ZemvoRequestType::RegisterCheckGetSalt, 1, ZemvoRequestType(followUp))
        , m_takeOver(takeOver)
    {
    }
    bool checkPreconditions() override
    {
        // Set before returning false, so that the reason given here can be checked after the
        // worker has finished. It must reach the caller unchanged.
        resultText = QStringLiteral("not now");
        return false;
    }
    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override {}
    bool processError() override
    {
        kindSeen = int(requestType);
        // Emitted before the return value is known to the worker. A test that has seen the signal
        // can therefore not assume that the worker is done with the context.
        emit signalProcessed(this);
        // True lets the worker complete the context and move it to its follow-up kind; false means
        // the context has taken over and keeps the kind it had.
        return !m_takeOver;
    }
    int kindSeen = 0;

signals:
    void signalProcessed(FailingContext *context);

private:
    bool m_takeOver;
};

// Creates a self-signed certificate with the openssl tool, which must be on the path. The file
// names are fixed, so two certificates need two directories. The result is empty if no certificate
// file could be read.
QByteArray makeAuthority(const QString &directory, const QString &subject)
{
    QProcess openssl;
    // The serial is fixed because the revocation tests have to name it in their lists. Every
    // certificate made here carries it, so two of them differ by subject and key but not by
    // serial.
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                              "-keyout", directory + "/k.pem", "-out", directory + "/c.pem", "-days", "2",
                              "-set_serial", "0xA1B2C3D4E5", "-subj", subject});
    openssl.waitForFinished(30000);
    QFile file(directory + "/c.pem");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class TestZemvoRequestContext : public QObject
{
    Q_OBJECT

private slots:
    void labels_data();
    void labels();
    void templates();
    void missingFileIsNotAppended();
    void pinTextForms_data();
    void pinTextForms();
    void revocationKeys_data();
    void revocationKeys();
    void brokenRevocationListLoadsAgain();
    void followUpKind_data();
    void followUpKind();
    void deferralWithoutServiceReleases();
    void preRegistrationDataIsReleasedOnce();
};

void TestZemvoRequestContext::labels_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    // The rows sit at the edges of each table: 80 is named and 81 is not, and for the sync modes 9
    // is a gap between the named values 8 and 10. A number without a name gives "Unknown".
    QTest::newRow("kind 0") << "kind" << 0 << "Unknown";
    QTest::newRow("kind 1") << "kind" << 1 << "MESSAGE SEND";
    QTest::newRow("kind 65") << "kind" << 65 << "GET_QUICK_RESPONSES";
    QTest::newRow("kind 80") << "kind" << 80 << "GET ENTERPRISE CONFIG";
    QTest::newRow("kind 81") << "kind" << 81 << "Unknown";
    QTest::newRow("sync 8") << "sync" << 8 << "ON SENDER VALIDATION";
    QTest::newRow("sync 9") << "sync" << 9 << "Unknown";
    QTest::newRow("sync 10") << "sync" << 10 << "NOT AVAILABLE";
    QTest::newRow("socket 0") << "socket" << 0 << "Unknown";
    QTest::newRow("socket 6") << "socket" << 6 << "Session Error";
    QTest::newRow("login 2") << "login" << 2 << "Logged Out";
    QTest::newRow("login 3") << "login" << 3 << "Unknown";
}

void TestZemvoRequestContext::labels()
{
    QFETCH(QString, table);
    QFETCH(int, value);
    QFETCH(QString, name);
    // The last branch takes every table that is not named before it, which for these rows is only
    // "login".
    const QString actual = table == "kind"     ? ZemvoRequestContext::requestTypeName(value)
                           : table == "sync"   ? ZemvoRequestContext::syncModeName(value)
                           : table == "socket" ? ZemvoRequestContext::socketStateName(value)
                                               : ZemvoRequestContext::loginStateName(value);
    QCOMPARE(actual, name);
}

void TestZemvoRequestContext::templates()
{
    // The credential is process-wide state and has to be set before the server template is built,
    // since the template puts it into its header.
    ZemvoProcessValues::instance().requestCredential = "veziz_json2:secret";
    const ZemvoNetworkRequest plain(false);
    QCOMPARE(plain.rawHeader("User-Agent"), QByteArray("Zemvo Desktop"));
    // The plain template must not carry the credential, or it would be sent along with requests
    // that are not meant for the server.
    QVERIFY(!plain.hasRawHeader("Authorization"));
    const ZemvoNetworkRequest server(true);
    QCOMPARE(server.rawHeader("Authorization"), "Basic " + QByteArray("veziz_json2:secret").toBase64());
    QCOMPARE(server.attribute(QNetworkRequest::HttpPipeliningAllowedAttribute).toBool(), true);
}

void TestZemvoRequestContext::missingFileIsNotAppended()
{
    QTemporaryDir directory;
    QFile file(directory.filePath("blob.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("bytes") == 5);
    // Closed before the file is added, so that its five bytes are on disk and not in a write
    // buffer.
    file.close();
    ZemvoHttpRequest body;
    body.addFormTextPart(QStringLiteral("json_secure"), QStringLiteral("x"));
    QVERIFY(body.addFormFilePart(QStringLiteral("blob"), file.fileName()));
    QVERIFY(body.isComplete());
    // A file that cannot be read is not listed as a part, but the failure sticks: the body was
    // complete a moment ago and now is not. A sender can thus tell a short body from a whole one.
    QVERIFY(!body.addFormFilePart(QStringLiteral("extra"), directory.filePath("absent.bin")));
    QCOMPARE(body.partNames(), QStringList({"json_secure", "blob"}));
    QVERIFY(!body.isComplete());
}

void TestZemvoRequestContext::pinTextForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("pinning");
    QTest::newRow("PEM") << "pem" << true;
    QTest::newRow("bare Base64") << "base64" << true;
    QTest::newRow("escaped line breaks") << "escaped" << true;
    QTest::newRow("pinning off") << "pem" << false;
}

void TestZemvoRequestContext::pinTextForms()
{
    QFETCH(QString, form);
    QFETCH(bool, pinning);
    QTemporaryDir directory;
    const QByteArray pem = makeAuthority(directory.path(), "/O=Zemvo Test/CN=Pin");
    const QSslCertificate certificate(pem, QSsl::Pem);
    // Also catches a failed run of openssl, where the text would be empty and the comparison below
    // would say little.
    QVERIFY(!certificate.isNull());
    QString text = QString::fromLatin1(pem);
    // The same certificate is given in three forms: the PEM text, one line of Base64 without
    // header or line breaks, and PEM with each line break written as a backslash and an n. All of
    // them must yield the same pin.
    if (form == "base64")
        text = QString::fromLatin1(certificate.toDer().toBase64());
    else if (form == "escaped")
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    EnvironmentMgr environment(ZemvoEditionEnterprise, false);
    // Set before the pins are handed over. With pinning off the context keeps an empty list, even
    // though the text is a valid certificate.
    environment.setCertPinning(pinning);
    FailingContext context(0, false);
    context.setPinnedCertificates({text});
    QCOMPARE(context.pinnedCerts, pinning ? QList<QSslCertificate>{certificate} : QList<QSslCertificate>{});
}

// The list names revoked authorities by serial and issuer; every
// certificate of a chain is looked up.
void TestZemvoRequestContext::revocationKeys_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<bool>("revoked");
    // The serial is written in lower-case hex without colons, while the certificate prints it in
    // pairs, so the lookup has to bring both to one form.
    const QJsonObject exact{{"serial", "a1b2c3d4e5"}, {"organizationName", "Zemvo Test"}, {"commonName", "Revoked"}};
    QTest::newRow("same serial and issuer") << exact << true;
    QJsonObject extra = exact;
    // The issuer must match as a whole: one attribute more in the entry, or one less as in the
    // following row, names a different issuer although the serial is equal.
    extra.insert("countryName", "DE");
    QTest::newRow("an attribute the issuer lacks") << extra << false;
    QJsonObject missing = exact;
    missing.remove("organizationName");
    QTest::newRow("an attribute missing") << missing << false;
    QJsonObject other = exact;
    other.insert("serial", "a1b2c3d4e6");
    QTest::newRow("another serial") << other << false;
}

void TestZemvoRequestContext::revocationKeys()
{
    QFETCH(QJsonObject, entry);
    QFETCH(bool, revoked);
    QTemporaryDir directory;
    const QSslCertificate authority(makeAuthority(directory.path(), "/O=Zemvo Test/CN=Revoked"), QSsl::Pem);
    QVERIFY(authority.serialNumber().contains(':')); // printed as colon-separated pairs
    QFile list(directory.filePath("onecrl.json"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // A null and an entry without a serial stand before the real one. They must be skipped without
    // giving up the rest of the list, or the matching row would fail.
    list.write(QJsonDocument(QJsonArray{QJsonValue(), QJsonObject{{"commonName", "no serial"}}, entry}).toJson());
    list.close();
    ZemvoRevocationList::setSourcePath(list.fileName());
    QCOMPARE(ZemvoRevocationList::isCertificateRevoked(authority), revoked);
    // The server's own certificate is not on the list; its issuer may be.
    QTemporaryDir other;
    // This certificate has the same serial as the authority, so it is only the issuer that keeps
    // it off the list.
    const QSslCertificate leaf(makeAuthority(other.path(), "/O=Elsewhere/CN=Leaf"), QSsl::Pem);
    QVERIFY(!ZemvoRevocationList::isCertificateRevoked(leaf));
    // The authority is second in the chain, so looking at the first certificate alone would miss
    // it. The two are not signed by each other; each is looked up by itself.
    QCOMPARE(ZemvoRevocationList::isChainRevoked({leaf, authority}), revoked);
    // The source path is static and outlives the test, so it is set back before the temporary
    // directory disappears.
    ZemvoRevocationList::setSourcePath(QStringLiteral(":/onecrl.json"));
}

void TestZemvoRequestContext::brokenRevocationListLoadsAgain()
{
    QTemporaryDir directory;
    const QSslCertificate authority(makeAuthority(directory.path(), "/O=Zemvo Test/CN=Revoked"), QSsl::Pem);
    QFile list(directory.filePath("onecrl.json"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // Cut off in the middle of an entry, so the JSON cannot be parsed.
    list.write("[{\"serial\": ");
    list.close();
    ZemvoRevocationList::setSourcePath(list.fileName());
    // Qt Test fails a test when an announced message does not appear, so these two lines also
    // require that the failed load and the check against an empty list are logged.
    QTest::ignoreMessage(QtDebugMsg, "Error loading CRL");
    QTest::ignoreMessage(QtWarningMsg, "Checking against empty CRL");
    // A list that cannot be loaded revokes nothing: the check answers no and leaves only the log
    // messages as a sign.
    QVERIFY(!ZemvoRevocationList::isCertificateRevoked(authority));
    // The file is mended in place and the path is not set again, so the second load can only come
    // from the earlier failure not being remembered as a loaded list.
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(QJsonDocument(QJsonArray{QJsonObject{
                   {"serial", "a1b2c3d4e5"}, {"organizationName", "Zemvo Test"}, {"commonName", "Revoked"}}})
                   .toJson());
    list.close();
    QVERIFY(ZemvoRevocationList::isCertificateRevoked(authority)); // the next check loads again
    ZemvoRevocationList::setSourcePath(QStringLiteral(":/onecrl.json"));
}

// A failed context moves on to its follow-up kind, unless it took over.
void TestZemvoRequestContext::followUpKind_data()
{
    QTest::addColumn<bool>("takeOver");
    QTest::addColumn<int>("kindAfter");
    // Both contexts start with follow-up 30. The one that completes ends with kind 30; the one
    // that takes over keeps 31, the kind its constructor passed.
    QTest::newRow("completes") << false << 30;
    QTest::newRow("takes over") << true << 31;
}

void TestZemvoRequestContext::followUpKind()
{
    QFETCH(bool, takeOver);
    QFETCH(int, kindAfter);
    ZemvoTaskService service;
    FailingContext context(30, takeOver);
    // Attached before the request is handed over, so that the signal cannot come too early to be
    // counted.
    QSignalSpy spy(&context, &FailingContext::signalProcessed);
    service.makeRequest(&context, false, -1);
    QTRY_COMPARE(spy.count(), 1);
    // The worker is done with the context once a later request has run.
    FailingContext later(0, false);
    QSignalSpy laterSpy(&later, &FailingContext::signalProcessed);
    service.makeRequest(&later, false, -1);
    QTRY_COMPARE(laterSpy.count(), 1);
    QCOMPARE(int(context.requestType), kindAfter);
    // The failed precondition gives -100 in both rows; taking over changes the kind, not the
    // status or the text.
    QCOMPARE(context.apiStatus, -100);
    QCOMPARE(context.resultText, QStringLiteral("not now"));
}

// When its timer fires after the task service is gone, a deferred context
// is not sent; its caller hears so once, and it is released only when it
// auto-deletes.
void TestZemvoRequestContext::deferralWithoutServiceReleases()
{
    // The service of the previous test was local and must be gone by now, since the test depends
    // on there being none.
    QVERIFY(!ZemvoTaskService::instance());
    FailingContext kept(0, false);
    QSignalSpy keptSpy(&kept, &FailingContext::signalProcessed);
    // Calls the timer's slot directly, so nothing has to be scheduled. The context lives on the
    // stack with autoDelete left as it is, so an attempt to delete it here would be an error.
    kept.slotProcessDeferredTask();
    QCOMPARE(keptSpy.count(), 1);
    QCOMPARE(kept.apiStatus, -100);
    QCOMPARE(kept.resultText, QStringLiteral("Task Service Not Running."));

    // QPointer becomes null when its object is deleted, which makes the release visible without
    // touching freed memory.
    QPointer<FailingContext> released = new FailingContext(0, false);
    released->autoDelete = true;
    QSignalSpy spy(released.data(), &FailingContext::signalProcessed);
    released->slotProcessDeferredTask();
    QCOMPARE(spy.count(), 1);
    // QTRY keeps the event loop running, so a deletion that is only posted by the slot counts as
    // well.
    QTRY_VERIFY(released.isNull());
}

// A held registration is freed and the holder emptied, so a second release
// (a logout after a reset) frees nothing twice; the sanitizer run sees a
// leak or a double free.
void TestZemvoRequestContext::preRegistrationDataIsReleasedOnce()
{
    const QByteArray device("device-1"), user("ivo@example.org");
    CFStringRef d = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(device.constData()),
                                            device.size(), kCFStringEncodingUTF8, false);
    CFStringRef u = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(user.constData()), user.size(),
                                            kCFStringEncodingUTF8, false);
    ZemvoPreRegistrationData holder;
    QCOMPARE(zemvoInitEnterpriseRegistration(&holder.handle, d, 1, nullptr, 0, 0, 0, u, nullptr, nullptr, nullptr), 1);
    // The strings are released before the handle is, so the registration must not depend on the
    // caller's references.
    CFRelease(d);
    CFRelease(u);
    QVERIFY(holder.handle);
    releasePreRegistrationData(&holder);
    // The emptied handle is what makes the second release harmless. A null holder is accepted too,
    // as the last call shows.
    QVERIFY(!holder.handle);
    releasePreRegistrationData(&holder);
    releasePreRegistrationData(nullptr);
}

QTEST_GUILESS_MAIN(TestZemvoRequestContext)
#include "tst_ZemvoRequestContext.moc"
