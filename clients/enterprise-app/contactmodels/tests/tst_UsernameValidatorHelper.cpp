// The rules of user names: a new name (a letter, then letters and digits;
// non-ASCII letters too) and the general rules (2 to 128 characters, first
// and last a letter, mark or digit, ".", "-" and "_" inside). Phone numbers
// written with blanks, hyphens and parentheses read as the number.
#include "UsernameValidatorHelper.h"

#include "ZemvoAppContext.h"

#include <QtTest>

// Each test function takes its rows from the _data slot of the same name. The user name tests make
// a new validator for each row, so no result depends on an earlier one.
class tst_UsernameValidatorHelper : public QObject
{
    Q_OBJECT
private slots:
    void newUserNames_data();
    void newUserNames();
    void generalUserNames_data();
    void generalUserNames();
    void phoneNumbers_data();
    void phoneNumbers();
};

void tst_UsernameValidatorHelper::newUserNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("letters and digits") << "ana2027" << int(UsernameValidatorHelper::USERNAME_NO_ERROR);
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("Élodie") << int(UsernameValidatorHelper::USERNAME_NO_ERROR);
    QTest::newRow("a digit first") << "2ana" << int(UsernameValidatorHelper::USERNAME_INVALID_START_CHAR);
    // An empty name has no first letter and so is reported as a wrong start, not as an error of
    // its own.
    QTest::newRow("empty") << "" << int(UsernameValidatorHelper::USERNAME_INVALID_START_CHAR);
    QTest::newRow("an underscore") << "ana_b" << int(UsernameValidatorHelper::USERNAME_INVALID_CONTENT);
    QTest::newRow("a point") << "ana.b" << int(UsernameValidatorHelper::USERNAME_INVALID_CONTENT);
    QTest::newRow("a blank") << "ana b" << int(UsernameValidatorHelper::USERNAME_INVALID_CONTENT);
    // This é is an e followed by a combining mark. The mark is no letter, and the name is not
    // composed first, so the look-alike of an accepted name fails.
    QTest::newRow("a combining mark") << QString::fromUtf8("ane\u0301") << int(UsernameValidatorHelper::USERNAME_INVALID_CONTENT);
    // In a regular expression $ also matches before a final line break, so a pattern ended that
    // way would let this name pass.
    QTest::newRow("a trailing line break") << "ana\n" << int(UsernameValidatorHelper::USERNAME_INVALID_CONTENT);
}

void tst_UsernameValidatorHelper::newUserNames()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    UsernameValidatorHelper validator;
    QCOMPARE(int(validator.checkMessengerUser(name)), error);
}

void tst_UsernameValidatorHelper::generalUserNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one character") << "a" << false;
    QTest::newRow("two letters joined by a point") << "a.b" << true;
    QTest::newRow("ending in a point") << "ab." << false;
    // The limit is inclusive: 128 passes and 129 does not.
    QTest::newRow("128 characters") << QString(128, QLatin1Char('a')) << true;
    QTest::newRow("129 characters") << QString(129, QLatin1Char('a')) << false;
    QTest::newRow("hyphen and underscore inside") << "ana-b_c" << true;
    QTest::newRow("a blank inside") << "ana b" << false;
    QTest::newRow("a trailing line break") << "ana\n" << false;
}

void tst_UsernameValidatorHelper::generalUserNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    UsernameValidatorHelper validator;
    QCOMPARE(validator.validMessengerUser(name), valid);
}

void tst_UsernameValidatorHelper::phoneNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("number");
    // The pieces 1, 555, 012, 3456 and 789 join to fourteen digits behind one plus sign.
    QTest::newRow("thirteen digits with blanks, hyphens, parentheses")
        << "1 (555) 012-3456 789" << true << "+15550123456789";
    QTest::newRow("a plus sign and eight digits") << "+12345678" << false << "+12345678";
    // Normalizing does not judge: it puts a plus sign even before a user name, and the validity
    // check alone turns this down.
    QTest::newRow("a user name") << "ana@example.org" << false << "+ana@example.org";
}

void tst_UsernameValidatorHelper::phoneNumbers()
{
    QFETCH(QString, typed);
    QFETCH(bool, phone);
    QFETCH(QString, number);
    // The check takes the normalized form, so the order of the two calls matters.
    const QString normalized = ZemvoAppContext::normalizePhoneNumber(typed);
    QCOMPARE(normalized, number);
    QCOMPARE(ZemvoAppContext::isValidPhoneNumber(normalized), phone);
}

QTEST_GUILESS_MAIN(tst_UsernameValidatorHelper)
#include "tst_UsernameValidatorHelper.moc"
