#include "ZemvoAppContext.h"
#include "ZemvoConstants.h"
#include "ZemvoProcessValues.h"

#include <QRegularExpression>
#include <QTest>

// What exists when main starts: the constants peers rely on, and empty tables
// that later code fills. Run first in a fresh process, before any setter.
class TestZemvoConstants : public QObject
{
    Q_OBJECT

private slots:
    void tablesStartEmpty();
    void constants();
    void linkPatterns_data();
    void linkPatterns();
};

void TestZemvoConstants::tablesStartEmpty()
{
    QCOMPARE(ZemvoAppContext::baseURL(), QString());
    QCOMPARE(ZemvoAppContext::defaultBaseURL(), QString());
    QCOMPARE(ZemvoAppContext::postMessageURL(), QString());
    QCOMPARE(ZemvoAppContext::directorySearchURL(), QString());
    const ZemvoProcessValues &v = ZemvoProcessValues::instance();
    QVERIFY(v.productName.isEmpty() && v.organizationName.isEmpty() && v.urlScheme.isEmpty());
    QVERIFY(v.requestCredential.isEmpty() && v.convoDumpGroupId.isEmpty());
}

// Only what the server or the outside depends on: the API path every
// request is built on and the scheme of the links other programs open.
void TestZemvoConstants::constants()
{
    QCOMPARE(ZemvoAppContext::apiVersionPath(), QStringLiteral("/117/src"));
    QCOMPARE(QByteArray(ZemvoConstants::deepLinkScheme), QByteArray("zemvoent"));
    QVERIFY(QRegularExpression(ZemvoConstants::userNameRule()).isValid());
}

void TestZemvoConstants::linkPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("secure");
    QTest::newRow("https") << "see https://zemvo.test/a?b=1, ok" << "https://zemvo.test/a?b=1"
                           << "https://zemvo.test/a?b=1";
    QTest::newRow("http only matches the general pattern") << "http://x.test/p." << "http://x.test/p" << "";
    QTest::newRow("no link") << "nothing here" << "" << "";
}

void TestZemvoConstants::linkPatterns()
{
    QFETCH(QString, text);
    QFETCH(QString, link);
    QFETCH(QString, secure);
    const QRegularExpression any(ZemvoConstants::linkPattern());
    const QRegularExpression https(ZemvoConstants::secureLinkPattern());
    QVERIFY(any.isValid() && https.isValid());
    QCOMPARE(any.match(text).captured(0), link);
    QCOMPARE(https.match(text).captured(0), secure);
}

QTEST_GUILESS_MAIN(TestZemvoConstants)
#include "tst_ZemvoConstants.moc"
