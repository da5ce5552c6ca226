// The invite list: empty, with its status, under the model tester; the
// sort keys and sections of candidates (upper-cased name keys, only Latin
// capitals as letters).
#include "InviteListItem.h"
#include "InviteListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

// Checks the model without any candidates, then its two key functions on items filled in by hand,
// so no account or server is involved.
class tst_InviteListModel : public QObject
{
    Q_OBJECT
private slots:
    void emptyWithItsStatus();
    void sortKeysAndSections_data();
    void sortKeysAndSections();
};

void tst_InviteListModel::emptyWithItsStatus()
{
    InviteListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.count(), 0);
    QCOMPARE(model.loadStatus(), QString());
    // On an empty model this asks for a row that does not exist, and the answer must be an invalid
    // value.
    QVERIFY(!model.data(model.index(0, 0), InviteListModel::DisplayNameRole).isValid());
    QCOMPARE(model.roleNames().value(InviteListModel::FirstNameRole), QByteArray("firstName"));
    QCOMPARE(model.roleNames().value(InviteListModel::SectionRole), QByteArray("section"));
    QSignalSpy status(&model, &InviteListModel::loadStatusChanged);
    model.setLoadStatus(QStringLiteral("unavailable"));
    // The same status again must not signal, hence one change for two calls.
    model.setLoadStatus(QStringLiteral("unavailable"));
    QCOMPARE(status.count(), 1);
    QCOMPARE(model.loadStatus(), QStringLiteral("unavailable"));
}

void tst_InviteListModel::sortKeysAndSections_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("sortKey");
    QTest::addColumn<QString>("section");
    QTest::newRow("a lower-case z") << "zoe" << " Park " << "zoe@example.org" << "0ZOEPARKZOE@EXAMPLE.ORG" << "Z";
    // The 1 is the marker and the 2 belongs to the name, so "2pac" becomes 12PAC.
    QTest::newRow("a digit") << "2pac" << "" << "" << "12PAC" << "Other";
    QTest::newRow("an accented E") << QString::fromUtf8("Émile") << "" << ""
                                   << QString::fromUtf8("1ÉMILE") << "Other";
    // With nothing to join, the key is the marker alone.
    QTest::newRow("no name") << "" << "" << "" << "1" << "Other";
    // Without a name the address supplies the section letter too.
    QTest::newRow("e-mail address only") << "" << "" << "bo@example.org" << "0BO@EXAMPLE.ORG" << "B";
}

void tst_InviteListModel::sortKeysAndSections()
{
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, email);
    QFETCH(QString, sortKey);
    QFETCH(QString, section);
    InviteListItem item;
    item.firstName = firstName;
    item.lastName = lastName;
    item.email = email;
    QCOMPARE(InviteListModel::sortKeyOf(item), sortKey);
    QCOMPARE(InviteListModel::sectionOf(item), section);
}

QTEST_GUILESS_MAIN(tst_InviteListModel)
#include "tst_InviteListModel.moc"
