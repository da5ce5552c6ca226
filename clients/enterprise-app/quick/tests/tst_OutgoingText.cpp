// A draft as it is sent: leading blanks, emoticons, and mention positions
// counted on the text that goes out.
#include "OutgoingText.h"

#include <QtTest>

namespace {

DString plain(const QString &text)
{
    return DString::fromPlainText(text);
}

DString mention(const QString &name)
{
    return DString::fromMention(name, name, 0, int(name.size()) + 1);
}

} // namespace

class tst_OutgoingText : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
};

void tst_OutgoingText::text_data()
{
    QTest::addColumn<DString>("draft");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("starts"); // of each mention; each ends at start + 1 + name
    const QString nbsp(QChar(0x00A0));
    const QString smile = QString::fromUcs4(U"\U0001F642");
    QTest::newRow("blanks only") << plain(QStringLiteral("  \u00A0 ")) << QString() << QList<int>{};
    QTest::newRow("leading blanks and line breaks")
        << plain(QStringLiteral(" \u2028 hi\u2028there ")) << QStringLiteral("hi\nthere") << QList<int>{};
    QTest::newRow("emoticon as a word") << plain(QStringLiteral("ok :-) fine")) << QStringLiteral("ok ") + smile
                                                                                       + QStringLiteral(" fine")
                                        << QList<int>{};
    QTest::newRow("emoticon inside a word") << plain(QStringLiteral("a:-)b")) << QStringLiteral("a:-)b")
                                            << QList<int>{};
    // ":-)" (three units) becomes one emoji of two: the mention after it
    // moves with the text.
    QTest::newRow("mention after an emoticon")
        << DString::joined(plain(QStringLiteral(":-) ")), mention(QStringLiteral("dana")))
        << smile + QStringLiteral(" @dana") << QList<int>{3};
    // A lone no-break space goes out as one space: the mention after it
    // keeps its place.
    QTest::newRow("mention after a no-break space")
        << DString::joined(DString::joined(mention(QStringLiteral("carl")), plain(nbsp)), mention(QStringLiteral("dana")))
        << QStringLiteral("@carl @dana") << QList<int>{0, 6};
    QTest::newRow("two mentions")
        << DString::joined(DString::joined(mention(QStringLiteral("carl")), plain(QStringLiteral(" and "))),
                           mention(QStringLiteral("dana")))
        << QStringLiteral("@carl and @dana") << QList<int>{0, 10};
}

void tst_OutgoingText::text()
{
    QFETCH(DString, draft);
    QFETCH(QString, text);
    QFETCH(QList<int>, starts);
    const OutgoingText outgoing(draft);
    QCOMPARE(outgoing.text(), text);
    QList<int> found;
    for (const OutgoingText::Mention &m : outgoing.mentions()) {
        found << m.start;
        // Each mention covers its "@" and name in the text as sent.
        QCOMPARE(outgoing.text().mid(m.start, m.end - m.start), QLatin1Char('@') + m.userId);
    }
    QCOMPARE(found, starts);
}

QTEST_GUILESS_MAIN(tst_OutgoingText)
#include "tst_OutgoingText.moc"
