// Which message raises a notice and with which text, and the unread badge
// as it is drawn (sampled pixel by pixel on the offscreen platform).
#include "TrayNotices.h"

#include <QImage>
#include <QTest>

namespace {

using Facts = TrayNotices::MessageFacts;

Facts facts(int convoType, int msgType)
{
    Facts f;
    f.convoType = convoType;
    f.msgType = msgType;
    f.sender = QStringLiteral("Ana");
    f.convoName = QStringLiteral("Launch");
    return f;
}

QImage badge(int count)
{
    return TrayNotices::makeUnreadBadgeIcon(count).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// White text over the red disc, antialiased strokes included.
bool isWhite(QRgb pixel)
{
    return qAlpha(pixel) > 200 && qGreen(pixel) > 110 && qBlue(pixel) > 110;
}

// The runs of columns holding white pixels: one per glyph.
QList<QPair<int, int>> glyphColumns(const QImage &image)
{
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        bool white = false;
        for (int y = 0; x < image.width() && y < image.height() && !white; ++y)
            white = isWhite(image.pixel(x, y));
        if (white && start < 0)
            start = x;
        if (!white && start >= 0) {
            runs.append({start, x - 1});
            start = -1;
        }
    }
    return runs;
}

// Rows holding white pixels within the columns.
QPair<int, int> glyphRows(const QImage &image, int left, int right)
{
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x <= right; ++x)
            if (isWhite(image.pixel(x, y))) {
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    return {top, bottom};
}

} // namespace

Q_DECLARE_METATYPE(TrayNotices::MessageFacts)

class TestTrayNotices : public QObject
{
    Q_OBJECT

private slots:
    void noticeText_data();
    void noticeText();
    void unreadCountText();
    void badgeIsARedDisc();
    void badgeAbove99ShowsNinetyNinePlus();
};

void TestTrayNotices::noticeText_data()
{
    QTest::addColumn<Facts>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("room text") << facts(1, 1000) << "Ana sent a message in Launch";
    Facts everyone = facts(1, 1000);
    everyone.mentionsAll = true;
    everyone.mentionsMe = true;
    QTest::newRow("everyone before you") << everyone << "Ana mentioned everyone in Launch";
    Facts you = facts(2, 1000);
    you.mentionsMe = true;
    QTest::newRow("group mentions you") << you << "Ana mentioned you in Launch";
    QTest::newRow("room file") << facts(1, 6000) << "Ana sent a file in Launch";
    Facts shot = facts(1, 6000);
    shot.isScreenshot = true;
    QTest::newRow("room screenshot") << shot << "Ana took a screenshot in Launch";
    Facts noFiles = facts(1, 6000);
    noFiles.filesEnabled = false;
    QTest::newRow("files off") << noFiles << "";
    QTest::newRow("room location") << facts(1, 8000) << "Ana has shared their location in Launch";
    Facts noLocation = facts(0, 8000);
    noLocation.locationEnabled = false;
    QTest::newRow("location off") << noLocation << "";
    QTest::newRow("room control message") << facts(1, 4001) << "";
    Facts oneToOneOnly = facts(1, 1000);
    oneToOneOnly.onlyShow1To1 = true;
    QTest::newRow("only one-to-one notices") << oneToOneOnly << "";

    Facts onlyMe = facts(1, 1000);
    onlyMe.notifyMe = true;
    QTest::newRow("only @me, no mention") << onlyMe << "";
    onlyMe.mentionsMe = true;
    QTest::newRow("only @me, mentions you") << onlyMe << "Ana mentioned you in Launch";
    Facts onlyMeAll = facts(1, 1000);
    onlyMeAll.notifyMe = true;
    onlyMeAll.hasMentionTag = true;
    QTest::newRow("only @me, @all") << onlyMeAll << "Ana mentioned everyone in Launch";
    Facts onlyMeFile = facts(1, 6000);
    onlyMeFile.notifyMe = true;
    QTest::newRow("only @me leaves files") << onlyMeFile << "Ana sent a file in Launch";

    QTest::newRow("direct text") << facts(0, 1000) << "You have a message from Ana";
    QTest::newRow("direct file") << facts(0, 6000) << "You have a file from Ana";
    Facts directShot = facts(0, 6000);
    directShot.isScreenshot = true;
    QTest::newRow("direct screenshot") << directShot << "Ana took a screenshot in ";
    QTest::newRow("direct location") << facts(0, 8000) << "Ana has shared their location.";
    Facts directOnly = facts(0, 1000);
    directOnly.onlyShow1To1 = true;
    QTest::newRow("direct under one-to-one only") << directOnly << "You have a message from Ana";
}

void TestTrayNotices::noticeText()
{
    QFETCH(Facts, input);
    QFETCH(QString, expected);
    QCOMPARE(TrayNotices::messageNoticeText(input), expected);
}

void TestTrayNotices::unreadCountText()
{
    QCOMPARE(TrayNotices::unreadCountText(1), QStringLiteral("You have 1 new message"));
    QCOMPARE(TrayNotices::unreadCountText(7), QStringLiteral("You have 7 new messages"));
}

void TestTrayNotices::badgeIsARedDisc()
{
    const QImage image = badge(5);
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
    const QRgb edge = image.pixel(16, 2);
    QVERIFY(qRed(edge) > 200 && qGreen(edge) < 60 && qBlue(edge) < 60);
    QCOMPARE(glyphColumns(image).size(), 1);
}

// 150 draws the three glyphs "99+" in the smaller font: the same picture as
// any count from 100 on, and lower glyphs than the two of 99.
void TestTrayNotices::badgeAbove99ShowsNinetyNinePlus()
{
    const QImage many = badge(150);
    QCOMPARE(many, badge(100));
    QCOMPARE(many, badge(100000));
    QVERIFY(many != badge(99));

    const auto glyphs = glyphColumns(many);
    QCOMPARE(glyphs.size(), 3);
    const auto twoNines = glyphColumns(badge(99));
    QCOMPARE(twoNines.size(), 2);
    const auto smallRows = glyphRows(many, glyphs.first().first, glyphs.first().second);
    const auto largeRows = glyphRows(badge(99), twoNines.first().first, twoNines.first().second);
    QVERIFY(smallRows.second - smallRows.first < largeRows.second - largeRows.first);

    // The last glyph is a plus: white through its centre across and down,
    // dark at its four corners.
    const int left = glyphs.last().first, right = glyphs.last().second;
    const auto rows = glyphRows(many, left, right);
    const int cx = (left + right) / 2, cy = (rows.first + rows.second) / 2;
    QVERIFY(isWhite(many.pixel(cx, cy)));
    QVERIFY(isWhite(many.pixel(left, cy)) || isWhite(many.pixel(left + 1, cy)));
    QVERIFY(isWhite(many.pixel(cx, rows.first)) || isWhite(many.pixel(cx, rows.first + 1)));
    QVERIFY(!isWhite(many.pixel(left, rows.first)));
    QVERIFY(!isWhite(many.pixel(right, rows.second)));
}

QTEST_MAIN(TestTrayNotices)
#include "tst_TrayNotices.moc"
