#include "ZemvoAPICodeStrings.h"
#include "ZemvoStatusStrings.h"

#include <zemvocore/ZemvoCore.h>

#include <QtTest>

class tst_ZemvoStatusStrings : public QObject
{
    Q_OBJECT
private slots:
    void statusTexts_data();
    void statusTexts();
    void apiTexts_data();
    void apiTexts();
    void accountExistsFollowsTheEdition_data();
    void accountExistsFollowsTheEdition();
    void lookupsFromManyThreadsAgree();
};

void tst_ZemvoStatusStrings::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("success") << 1 << "Success!";
    QTest::newRow("wrong password") << -7 << "Login Error - Incorrect Password";
    QTest::newRow("decrypt") << -19 << "There was an error decrypting the input to a function";
    QTest::newRow("unlock") << -23 << "The message has failed to unlock properly";
    QTest::newRow("corrupt") << -26 << "The messsage you are attempting to open is corrupted";
    QTest::newRow("restart") << -201 << "Please quit all instances and Zemvo Apps and restart";
    QTest::newRow("unknown") << -32 << "Unknown error -32";
}

void tst_ZemvoStatusStrings::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(ZemvoStatusStrings::stringForStatus(status), text);
}

void tst_ZemvoStatusStrings::apiTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("text");
    QTest::newRow("argument in place") << 2 << "alice" << "alice is not a valid zemvoID.";
    QTest::newRow("empty argument keeps %1") << 2 << "" << "%1 is not a valid zemvoID.";
    QTest::newRow("25") << 25 << "" << "Voice connection error.";
    QTest::newRow("50 same as 25") << 50 << "" << "Voice connection error.";
    QTest::newRow("64 default") << 64 << "7"
                                << "An unknown error has occurred [7]. \nIf you continue to see this message please contact Zemvo support.";
    QTest::newRow("quotes") << 15 << "tab"
                            << "You have previously logged in to Zemvo using an Android device \nwith the tag tab. \nTap \"Continue\" to suspend your old app and continue or tap \"Cancel\"  \nto go back and change the tag you have selected.";
    QTest::newRow("send failure") << 2001 << "" << "Server network failure, no connectivity to server.";
}

void tst_ZemvoStatusStrings::apiTexts()
{
    QFETCH(int, code);
    QFETCH(QString, argument);
    QFETCH(QString, text);
    QCOMPARE(ZemvoAPICodeStrings::stringForCode(code, argument), text);
}

void tst_ZemvoStatusStrings::accountExistsFollowsTheEdition_data()
{
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("text");
    for (int p : {0, 2})
        QTest::newRow(qPrintable(QString::number(p))) << p << "Zemvo ID already exists";
    for (int p : {1, 3, 4})
        QTest::newRow(qPrintable(QString::number(p))) << p << "Email already exists";
}

void tst_ZemvoStatusStrings::accountExistsFollowsTheEdition()
{
    QFETCH(int, product);
    QFETCH(QString, text);
    zemvoProductSetProductType(product);
    QCOMPARE(ZemvoAPICodeStrings::stringForCode(6, QString()), text);
    zemvoProductSetProductType(0);
}

void tst_ZemvoStatusStrings::lookupsFromManyThreadsAgree()
{
    QVector<QString> seen(8);
    QVector<QThread *> threads;
    for (int i = 0; i < seen.size(); ++i)
        threads << QThread::create([&seen, i] { seen[i] = ZemvoAPICodeStrings::stringForCode(16, QString()); });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    for (const QString &s : seen)
        QCOMPARE(s, QStringLiteral("Empty user list."));
}

QTEST_GUILESS_MAIN(tst_ZemvoStatusStrings)
#include "tst_ZemvoStatusStrings.moc"
