/*
 * Sends drafts through the whole text path and checks them at each stop. A row describes a draft
 * as pieces; draftOf() builds the editor's parts from them and send() turns these into the
 * transport text. That text is parsed again with createDString(), scanned, and rendered with
 * createDisplayString(), and charactersOfMarkup() reduces the markup to characters that can be
 * compared. Both directions share the one EmojiFormatter made in initTestCase().
 */
#include "EmojiFormatter.h"
#include "EmojiNames.h"
#include "MarkupScanner.h"

#include <QRegularExpression>
#include <QtTest>

// A message goes from the editor's draft through the send path into the
// text that travels, and comes back on the receiving side as parts and as
// display markup. Emoji must arrive as the same single emoji, and no
// character may be lost or added on the way.

namespace {

// The kind decides how the value is read: as text for typed and pasted pieces, as the image's base
// name such as "1f44d-1f3fd" for a picked emoji, and as the name without its at sign for a
// mention.
struct Piece {
    enum Kind { Typed, Picked, Pasted, Mention } kind;
    QString value;
};
using Draft = QVector<Piece>;

// Takes code points as numbers so that joiners, presentation selectors and tag characters, which
// are invisible in a literal, can be seen in the rows.
QString chars(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), int(codePoints.size()));
}

Piece typed(const QString &text) { return {Piece::Typed, text}; }
Piece picked(const QString &name) { return {Piece::Picked, name}; }
Piece pasted(const QString &text) { return {Piece::Pasted, text}; }
Piece mention(const QString &name) { return {Piece::Mention, name}; }

} // namespace

// Lets a draft be a column of the data table, which takes only types known to Qt's meta-type
// system. The macro has to stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Draft)

class tst_MessageTextRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arrivesAsSent_data();
    void arrivesAsSent();

private:
    DString draftOf(const Draft &pieces) const;
    QString send(DString draft, QStringList *emojiNames) const;
    static QString charactersOfMarkup(const QString &markup);

    // Set by initTestCase(), which Qt Test runs before the other slots, and owned by the test
    // object as its parent.
    EmojiFormatter *m_emj = nullptr;
};

void tst_MessageTextRoundTrip::initTestCase()
{
    registerDStringMetaType();
    m_emj = new EmojiFormatter(this);
}

// What the editor holds: typed characters, emoji picked as images, pasted
// text parsed for emoji, and mentions chosen from the member list.
DString tst_MessageTextRoundTrip::draftOf(const Draft &pieces) const
{
    DString draft;
    for (const Piece &piece : pieces) {
        switch (piece.kind) {
        case Piece::Typed: draft.append(DString::fromPlainText(piece.value)); break;
        case Piece::Picked:
            // Builds the image source the editor would hold, so the picked emoji is recovered from
            // its file name and not from characters.
            draft.append(EmojiFormatter::partFromImageSource(EmojiNames::imageUrlPrefix() + piece.value
                                                             + QStringLiteral(".png")));
            break;
        case Piece::Pasted: draft.append(m_emj->createDString(piece.value)); break;
        case Piece::Mention:
            // The last two arguments are the start and the end of the mention, with 1 added for
            // the at sign. For "alice" in a still empty draft they are 0 and 6, the length of
            // "@alice".
            draft.append(DString::fromMention(piece.value, QStringLiteral("id-") + piece.value,
                                              draft.size(), draft.size() + 1 + piece.value.size()));
            break;
        }
    }
    return draft;
}

// The send path: leading blanks dropped, runs merged, emoticons converted,
// the emoji reported as recently used, then the transport text.
QString tst_MessageTextRoundTrip::send(DString draft, QStringList *emojiNames) const
{
    // Stops at the first emoji, mention or visible character. This must come before merging: once
    // the blanks share a run with the text after them, the run is no longer blank and they would
    // be sent.
    while (!draft.isEmpty() && draft.first().kind() == DStringPartKind::Plain && isBlank(draft.first().characterForm()))
        draft.removeFirst();
    DString::mergeTextParts(draft);
    // Needs the merged runs, since an emoticon such as ":)" takes several characters that may have
    // been typed as separate parts.
    DString::convertEmoticons(draft);
    for (const DStringPart &part : draft) {
        if (part.kind() == DStringPartKind::Emoji)
            *emojiNames << part.textForm();
    }
    return m_emj->createTransportString(draft);
}

// The characters display markup shows: each image as its emoji's
// characters, each character reference as its character.
QString tst_MessageTextRoundTrip::charactersOfMarkup(const QString &markup)
{
    // Matches the base name in lower-case hexadecimal with hyphens, whatever attributes follow. An
    // image with another source stays in the result as a tag and makes the comparison fail.
    static const QRegularExpression image(QStringLiteral("<img src=\"qrc:/images/twemojis/([0-9a-f-]+)\\.png\" [^>]*>"));
    QString result;
    int from = 0;
    // Copies the text before each image, then the characters for its name, and moves on past the
    // tag. What follows the last image, or the whole markup if there is none, is added after the
    // loop.
    for (auto it = image.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += markup.mid(from, match.capturedStart() - from);
        result += EmojiNames::charactersOf(match.captured(1));
        from = match.capturedEnd();
    }
    result += markup.mid(from);
    // The ampersand has to be replaced last. A typed "&lt;" is escaped to "&amp;lt;"; undoing the
    // ampersand first would turn it into a plain "<" instead of the four characters typed.
    return result.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

void tst_MessageTextRoundTrip::arrivesAsSent_data()
{
    QTest::addColumn<Draft>("draft");
    QTest::addColumn<QString>("transport");
    // The emoji column lists the names expected on the receiving side, in order: code points in
    // hexadecimal, joined by hyphens.
    QTest::addColumn<QStringList>("emoji");
    QTest::addColumn<QString>("shown");

    const QString thumbsMedium = chars({0x1F44D, 0x1F3FD});
    const QString waveDark = chars({0x1F44B, 0x1F3FF});
    QTest::newRow("skin tones")
        << Draft{typed("ok "), picked("1f44d-1f3fd"), typed(" and "), pasted(waveDark)}
        << "ok " + thumbsMedium + " and " + waveDark
        << QStringList{"1f44d-1f3fd", "1f44b-1f3ff"}
        << "ok " + thumbsMedium + " and " + waveDark;

    const QString family = chars({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466});
    const QString technologist = chars({0x1F469, 0x1F3FE, 0x200D, 0x1F4BB});
    const QString rainbowFlag = chars({0x1F3F3, 0xFE0F, 0x200D, 0x1F308});
    // The family is seven code points but has to arrive as one emoji. The technologist and the
    // flag touch without a joiner between them and have to stay two.
    QTest::newRow("zero-width joiners")
        << Draft{picked("1f468-200d-1f469-200d-1f467-200d-1f466"), typed(" "),
                 pasted(technologist), picked("1f3f3-fe0f-200d-1f308")}
        << family + " " + technologist + rainbowFlag
        << QStringList{"1f468-200d-1f469-200d-1f467-200d-1f466", "1f469-1f3fe-200d-1f4bb",
                       "1f3f3-fe0f-200d-1f308"}
        << family + " " + technologist + rainbowFlag;

    const QString golfer = chars({0x1F3CC, 0xFE0F, 0x200D, 0x2640, 0xFE0F});
    const QString eye = chars({0x1F441, 0x200D, 0x1F5E8});
    QTest::newRow("joined with presentation selectors")
        << Draft{pasted(golfer), picked("1f471-200d-2642-fe0f"), picked("1f441-200d-1f5e8")}
        << golfer + chars({0x1F471, 0x200D, 0x2642, 0xFE0F}) + eye
        << QStringList{"1f3cc-fe0f-200d-2640-fe0f", "1f471-200d-2642-fe0f", "1f441-200d-1f5e8"}
        << golfer + chars({0x1F471, 0x200D, 0x2642, 0xFE0F}) + eye;

    const QString germany = chars({0x1F1E9, 0x1F1EA});
    const QString france = chars({0x1F1EB, 0x1F1F7});
    const QString scotland = chars({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F});
    // Germany and France make four regional indicators in a row, which must be paired from the
    // left; pairing the middle two would give another flag. Scotland is a black flag followed by
    // tag characters up to the cancel tag.
    QTest::newRow("flags side by side")
        << Draft{picked("1f1e9-1f1ea"), picked("1f1eb-1f1f7"), typed(" "),
                 picked("1f3f4-e0067-e0062-e0073-e0063-e0074-e007f")}
        << germany + france + " " + scotland
        << QStringList{"1f1e9-1f1ea", "1f1eb-1f1f7", "1f3f4-e0067-e0062-e0073-e0063-e0074-e007f"}
        << germany + france + " " + scotland;

    // The text reads a, 1, 1 and the keycap mark: the first digit stays text and only the second
    // belongs to the emoji.
    QTest::newRow("keycaps after digits")
        << Draft{typed("a1"), picked("31-20e3"), typed(" "), pasted(chars({0x23, 0xFE0F, 0x20E3}))}
        << "a1" + chars({0x31, 0x20E3, 0x20, 0x23, 0xFE0F, 0x20E3})
        << QStringList{"31-20e3", "23-fe0f-20e3"}
        << "a1" + chars({0x31, 0x20E3, 0x20, 0x23, 0xFE0F, 0x20E3});

    // The display string drops the markers without putting tags in their place, so the bold word
    // is shown as plain "bold".
    QTest::newRow("mention and markup")
        << Draft{mention("alice"), typed(" *bold* and _it_, ~x~ `a<b`")}
        << "@alice *bold* and _it_, ~x~ `a<b`"
        << QStringList{}
        << "@alice bold and it, x a<b";

    // The two leading blanks are dropped. The last ":)" follows a letter and stays as typed.
    QTest::newRow("emoticons become emoji on send")
        << Draft{typed("  :) hi <3 & x:)")}
        << chars({0x1F642}) + " hi " + chars({0x2764}) + " & x:)"
        << QStringList{"1f642", "2764"}
        << chars({0x1F642}) + " hi " + chars({0x2764}) + " & x:)";

    // The editor's line separator, U+2028, travels as a line feed.
    QTest::newRow("line breaks from the editor")
        << Draft{typed("a"), typed(QString(QChar(0x2028))), typed("b"), picked("1f600")}
        << "a\nb" + chars({0x1F600})
        << QStringList{"1f600"}
        << "a\nb" + chars({0x1F600});

    // The emoji inside the block is still an emoji, while the stars stay text. Unlike
    // markupDisplayHtml(), this display string keeps the line feeds next to the fences.
    QTest::newRow("code block keeps its markers' text")
        << Draft{pasted("```\nx " + chars({0x1F600}) + " *y*\n```")}
        << "```\nx " + chars({0x1F600}) + " *y*\n```"
        << QStringList{"1f600"}
        << "\nx " + chars({0x1F600}) + " *y*\n";

    QTest::newRow("two backticks before a fence")
        << Draft{typed("``xy`` code ```")}
        << "``xy`` code ```"
        << QStringList{}
        << "``xy`` code ```";
}

void tst_MessageTextRoundTrip::arrivesAsSent()
{
    QFETCH(Draft, draft);
    QFETCH(QString, transport);
    QFETCH(QStringList, emoji);
    QFETCH(QString, shown);

    QStringList sentEmoji;
    const QString text = send(draftOf(draft), &sentEmoji);
    QCOMPARE(text, transport);

    DString received = m_emj->createDString(text);
    // Compared before the scan and again after it, so a lost character can be traced to the parser
    // or to the scanner.
    QCOMPARE(DString::toString(received, 1), transport);
    QStringList receivedEmoji;
    for (const DStringPart &part : received) {
        if (part.kind() == DStringPartKind::Emoji)
            receivedEmoji << part.textForm();
    }
    // Order and number count, so an emoji that arrives split in two, or merged with its neighbour,
    // fails here even though the characters are right.
    QCOMPARE(receivedEmoji, emoji);
    // Emoticons are converted inside text runs, so only picked and pasted
    // emoji are reported as recently used.
    for (const QString &name : sentEmoji)
        QVERIFY(emoji.contains(name));

    // Scanning has to precede the display string, which leaves out what the scanner has marked as
    // markers.
    scanMarkup(received);
    QCOMPARE(DString::toString(received, 1), transport);
    const QString markup = m_emj->createDisplayString(received);
    // Rules out bold and break tags alike. A typed "a<b" passes because its bracket is escaped in
    // the markup.
    QVERIFY(!markup.contains(QStringLiteral("<b")));
    QCOMPARE(charactersOfMarkup(markup), shown);
}

QTEST_GUILESS_MAIN(tst_MessageTextRoundTrip)
#include "tst_MessageTextRoundTrip.moc"
