/*
 * Checks the formatter from message text to parts and from parts to the texts made of them:
 * transport text, mention search text, display markup and copied ranges. It also checks the emoji
 * name lists with their images, and the picker grid that puts the recent emoji before the fixed
 * categories. An emoji is named by its code points in lower-case hex joined with "-", and that
 * name links the lists, the image files and the text form of an emoji part. The grid cases make
 * their own formatters, since the recent emoji are state of the object.
 */
#include "EmojiFormatter.h"
#include "EmojiNames.h"
#include "MarkupScanner.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

namespace {

QString fromCodePoints(std::initializer_list<char32_t> codePoints)
{
    return QString::fromUcs4(codePoints.begin(), int(codePoints.size()));
}

// "E:name" for an emoji part, "P:" and the character (or its code as "uXXXX"
// when it is no printable ASCII) for a plain part.
QStringList describe(const DString &d)
{
    // Reads the text form: for an emoji that is its name, for a plain part its first unit. A space
    // is not above 0x20, so it is written as "P:u0020".
    QStringList result;
    for (const DStringPart &part : d) {
        if (part.kind() == DStringPartKind::Emoji) {
            result << QStringLiteral("E:") + part.textForm();
            continue;
        }
        const QChar c = part.textForm().at(0);
        result << (c.unicode() > 0x20 && c.unicode() < 0x7F
                       ? QStringLiteral("P:") + c
                       : QStringLiteral("P:u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    return result;
}

// With a header cell in front these fill one grid row of seven.
QStringList sixFillers()
{
    return QStringList{"%", "%", "%", "%", "%", "%"};
}

// scanMarkup works on the list in place and has to run before rendering, which relies on it to
// tell markers from text.
DString boldAb()
{
    DString d;
    for (QChar c : QStringLiteral("*ab*"))
        appendPlain(d, QString(c));
    scanMarkup(d);
    return d;
}

} // namespace

class tst_EmojiFormatter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // the image resource and the category lists
    void everyCategoryNameHasAnImage();
    void categoryListsHoldTheEmoji11Set_data();
    void categoryListsHoldTheEmoji11Set();
    void categoryListsHaveTheirFixedPlaces();
    void shipsTheImageLicence();

    // text to parts
    void parsesTextIntoParts_data();
    void parsesTextIntoParts();
    void emojiPartsKeepTheirCharacters();

    // parts to text
    void buildsTransportText();
    void buildsMentionSearchString();
    void buildsDisplayMarkup();
    void buildsImageTagsAtTheCurrentScale();
    void copiesRenderedRanges_data();
    void copiesRenderedRanges();
    void turnsEditorImagesIntoParts();

    // the picker grid and the recent emoji
    void gridIsEmptyUntilTheRecentsAreKnown();
    void gridSectionsStartWhereTheRecentsEnd_data();
    void gridSectionsStartWhereTheRecentsEnd();
    void gridHasHeaderAndFillerCells();
    void keepsAtMostFourteenRecents();
    void commitMovesSentEmojiToTheFront();


private:
    // Owned by the test object as its parent. The slots share it, so a slot that changes its image
    // scale must set it back.
    EmojiFormatter *m_emj = nullptr;
};

// Qt Test calls this once before the other slots.
void tst_EmojiFormatter::initTestCase()
{
    registerDStringMetaType();
    m_emj = new EmojiFormatter(this);
}

// Each listed name must be known and have its image file under the resource prefix, since the
// picker shows images by name.
void tst_EmojiFormatter::everyCategoryNameHasAnImage()
{
    QVERIFY(EmojiNames::available().size() > 3000);
    for (int c = 0; c < EmojiCategories::count; ++c) {
        for (const QString &name : EmojiCategories::names(EmojiCategories::Category(c))) {
            QVERIFY2(EmojiNames::isAvailable(name), qPrintable(name));
            QVERIFY2(QFile::exists(EmojiNames::imagePrefix() + name + QStringLiteral(".png")),
                     qPrintable(name));
        }
    }
    // a picker cell's image is what the parse of its characters names
    for (const QString &name : EmojiCategories::names(EmojiCategories::Flags)) {
        // Goes from the name to its characters and back through the parser, which must give one
        // emoji of the same name: "1f1e6-1f1e8" is two indicators but a single part.
        const DString parsed = m_emj->createDString(EmojiNames::charactersOf(name));
        QCOMPARE(describe(parsed), QStringList{QStringLiteral("E:") + name});
    }
}

// The size and both ends of each list fix its extent and order. "joined" is the number of names
// that contain 200d, the zero width joiner.
void tst_EmojiFormatter::categoryListsHoldTheEmoji11Set_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("joined");
    QTest::newRow("smileys & people") << int(EmojiCategories::SmileysPeople) << 475 << "1f600" << "1f48e" << 162;
    QTest::newRow("animals & nature") << int(EmojiCategories::AnimalsNature) << 120 << "1f435" << "1f343" << 0;
    QTest::newRow("food & drink") << int(EmojiCategories::FoodDrink) << 113 << "1f347" << "1f3fa" << 0;
    QTest::newRow("travel") << int(EmojiCategories::Travel) << 204 << "1f30d" << "1f30a" << 0;
    QTest::newRow("activities") << int(EmojiCategories::Activities) << 76 << "1f383" << "1f9f6" << 0;
    QTest::newRow("objects") << int(EmojiCategories::Objects) << 181 << "1f507" << "1f5ff" << 0;
    QTest::newRow("symbols") << int(EmojiCategories::Symbols) << 205 << "1f3e7" << "1f533" << 0;
    QTest::newRow("flags") << int(EmojiCategories::Flags) << 261 << "1f1e6-1f1e8"
                           << "1f3f4-e0067-e0062-e0077-e006c-e0073-e007f" << 0;
}

void tst_EmojiFormatter::categoryListsHoldTheEmoji11Set()
{
    QFETCH(int, category);
    QFETCH(int, size);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, joined);
    const QStringList names = EmojiCategories::names(EmojiCategories::Category(category));
    QCOMPARE(names.size(), size);
    QCOMPARE(names.first(), first);
    QCOMPARE(names.last(), last);
    QCOMPARE(int(std::count_if(names.begin(), names.end(),
                               [](const QString &n) { return n.contains(QStringLiteral("200d")); })),
             joined);

}

// Where the Emoji 12.0 additions and the keycaps stand, and that no name
// is in two lists.
void tst_EmojiFormatter::categoryListsHaveTheirFixedPlaces()
{
    QSet<QString> all;
    for (int c = 0; c < EmojiCategories::count; ++c) {
        for (const QString &name : EmojiCategories::names(EmojiCategories::Category(c)))
            all.insert(name);
    }
    // The eight sizes, 475 + 120 + 113 + 204 + 76 + 181 + 205 + 261, add up to 1635. A name listed
    // twice would make the set smaller.
    QCOMPARE(all.size(), 1635); // no name twice
    const QStringList food = EmojiCategories::names(EmojiCategories::FoodDrink);
    QCOMPARE(food.indexOf(QStringLiteral("1f9c7")), 86);
    const QStringList smileys = EmojiCategories::names(EmojiCategories::SmileysPeople);
    QCOMPARE(smileys.indexOf(QStringLiteral("1f971")), smileys.indexOf(QStringLiteral("1f617")) + 1);
    const QStringList symbols = EmojiCategories::names(EmojiCategories::Symbols);
    // The twelve keycaps run from "#" (hex 23) to "9" (hex 39), and 1f51f comes right after them.
    const int keycaps = symbols.indexOf(QStringLiteral("23-20e3"));
    QCOMPARE(symbols.mid(keycaps, 12).last(), QStringLiteral("39-20e3"));
    QCOMPARE(symbols.at(keycaps + 12), QStringLiteral("1f51f"));
}

// Opened by its resource path, so the notice must be built into the program and not just lie
// beside it.
void tst_EmojiFormatter::shipsTheImageLicence()
{
    QFile notice(QStringLiteral(":/notices/emoji-images.txt"));
    QVERIFY(notice.open(QIODevice::ReadOnly));
    const QByteArray text = notice.readAll();
    QVERIFY(text.contains("Noto"));
    QVERIFY(text.contains("Apache License"));
}

// The parser takes the longest sequence it knows as one emoji, and what fits no emoji becomes
// plain parts of one UTF-16 unit each.
void tst_EmojiFormatter::parsesTextIntoParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("one emoji") << fromCodePoints({0x1F642}) << QStringList{"E:1f642"};
    QTest::newRow("skin tone") << fromCodePoints({0x1F44D, 0x1F3FB}) << QStringList{"E:1f44d-1f3fb"};
    // Two emoji in a row stay two parts unless a joiner or modifier binds them.
    QTest::newRow("two thumbs split")
        << fromCodePoints({0x1F44D, 0x1F44D}) << QStringList{"E:1f44d", "E:1f44d"};
    QTest::newRow("family")
        << fromCodePoints({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466})
        << QStringList{"E:1f468-200d-1f469-200d-1f467-200d-1f466"};
    QTest::newRow("gendered with fe0f")
        << fromCodePoints({0x1F471, 0x200D, 0x2642, 0xFE0F}) << QStringList{"E:1f471-200d-2642-fe0f"};
    // Here fe0f belongs to the known sequence and stays in the name. After the heart below it does
    // not, and becomes a plain part of its own.
    QTest::newRow("keycap with fe0f")
        << fromCodePoints({0x23, 0xFE0F, 0x20E3}) << QStringList{"E:23-fe0f-20e3"};
    QTest::newRow("keycap") << fromCodePoints({0x23, 0x20E3}) << QStringList{"E:23-20e3"};
    QTest::newRow("heart with fe0f") << fromCodePoints({0x2764, 0xFE0F}) << QStringList{"E:2764", "P:ufe0f"};
    // A digit can begin a keycap, but alone it is text.
    QTest::newRow("copyright, trade mark, digit")
        << fromCodePoints({0xA9, 0x2122, 0x31}) << QStringList{"E:a9", "E:2122", "P:1"};
    // Four regional indicators in a row are paired from the left, giving two flags.
    QTest::newRow("two flags")
        << fromCodePoints({0x1F1E9, 0x1F1EA, 0x1F1EB, 0x1F1F7})
        << QStringList{"E:1f1e9-1f1ea", "E:1f1eb-1f1f7"};
    QTest::newRow("tag flag")
        << fromCodePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F})
        << QStringList{"E:1f3f4-e0067-e0062-e0065-e006e-e0067-e007f"};
    QTest::newRow("leading u0006 dropped") << fromCodePoints({0x6, 0x61}) << QStringList{"P:a"};
    // CR and LF together give one part, so that a line break counts once.
    QTest::newRow("crlf is one line feed") << "a\r\nb" << QStringList{"P:a", "P:u000a", "P:b"};
    // A joiner with nothing after it must not swallow the emoji or read past the end; it is kept
    // as plain text.
    QTest::newRow("ends inside a joined sequence")
        << fromCodePoints({0x1F600, 0x200D}) << QStringList{"E:1f600", "P:u200d"};
    // U+1D400 is no emoji, so its two surrogates become a plain part each.
    QTest::newRow("astral letter is two units")
        << fromCodePoints({0x1D400}) << QStringList{"P:ud835", "P:udc00"};
    // The first emoji is two units long and the second only one, so the parser has to step by the
    // length of each match.
    QTest::newRow("emoji then a one-unit emoji")
        << fromCodePoints({0x1F600, 0x263A}) << QStringList{"E:1f600", "E:263a"};
    QTest::newRow("emoji between letters")
        << fromCodePoints({0x61, 0x1F600, 0x62}) << QStringList{"P:a", "E:1f600", "P:b"};
    QTest::newRow("null gives no part") << fromCodePoints({0x61, 0x0, 0x62}) << QStringList{"P:a", "P:b"};
    QTest::newRow("lone high surrogate kept")
        << fromCodePoints({0x61, 0xD83D, 0x62}) << QStringList{"P:a", "P:ud83d", "P:b"};
}

void tst_EmojiFormatter::parsesTextIntoParts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QCOMPARE(describe(m_emj->createDString(text)), parts);
}

// Only the text form holds the name; the character and copy forms keep the emoji itself, which
// here is a single unit.
void tst_EmojiFormatter::emojiPartsKeepTheirCharacters()
{
    const QString smile = fromCodePoints({0x263A});
    const DString d = m_emj->createDString(fromCodePoints({0x1F600}) + smile);
    QCOMPARE(d.at(1).characterForm(), smile);
    QCOMPARE(d.at(1).copyForm(), smile);
    QCOMPARE(d.at(1).kind(), DStringPartKind::Emoji);
}

// Transport text drops white space at the start and turns a no-break space into a normal one.
void tst_EmojiFormatter::buildsTransportText()
{
    DString d;
    for (const QString &s : {QStringLiteral(" "), QStringLiteral("a"), QString(QChar(0x00A0)), QStringLiteral("b")})
        appendPlain(d, s);
    QCOMPARE(m_emj->createTransportString(d), QStringLiteral("a b"));

    DString lines;
    lines.append(DStringPart(QString(QChar(0x2028))));
    lines.append(DStringPart(QStringLiteral("x")));
    lines.append(DStringPart(QString(QChar(0x2028))));
    lines.append(DStringPart(QStringLiteral("y")));
    QCOMPARE(m_emj->createTransportString(lines), QStringLiteral("x\ny"));

    // Given a string, the call parses it and builds the text again; the emoji must come back as
    // characters, not as a name.
    const QString thumbs = fromCodePoints({0x1F44D, 0x1F3FD});
    QCOMPARE(m_emj->createTransportString(QStringLiteral("ok ") + thumbs), QStringLiteral("ok ") + thumbs);
}

// Each emoji shrinks to one "%", even the flag of two code points. "% % " is four characters long,
// so the mention spans 4 to 8.
void tst_EmojiFormatter::buildsMentionSearchString()
{
    DString d = m_emj->createDString(fromCodePoints({0x1F600, 0x20, 0x1F1E9, 0x1F1EA, 0x20}));
    d.append(DString::fromMention(QStringLiteral("eve"), QStringLiteral("u9"), 4, 8));
    QCOMPARE(m_emj->createMentionString(d), QStringLiteral("% % @eve"));
}

// Markers are dropped from the output, and a mention shows its name once and without the "@",
// although it is made of twelve parts. Names and plain text are both escaped, so typed tags show
// as text.
void tst_EmojiFormatter::buildsDisplayMarkup()
{
    QCOMPARE(m_emj->createDisplayString(boldAb()), QStringLiteral("ab"));

    DString mention = DString::fromMention(QStringLiteral("Ann <Admin>"), QStringLiteral("u1"), 0, 12);
    QCOMPARE(m_emj->createDisplayString(mention), QStringLiteral("Ann &lt;Admin&gt;"));

    QCOMPARE(m_emj->createDisplayString(QStringLiteral("<b>x</b> & y")),
             QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y"));
    // The second argument asks for the small image, 14 high and wide instead of 25.
    QCOMPARE(m_emj->createDisplayString(QStringLiteral("hi ") + fromCodePoints({0x1F600}), true),
             QStringLiteral("hi <img src=\"qrc:/images/twemojis/1f600.png\" height=\"14\" width=\"14\">"));
}

// Both base sizes follow the scale: at 2.0 they are 50 and 28, at 1.25 they are 31.25 and 17.5.
// Fractions are written out and not rounded.
void tst_EmojiFormatter::buildsImageTagsAtTheCurrentScale()
{
    QCOMPARE(m_emj->createImgTag(QStringLiteral("1f600")),
             QStringLiteral("<img src=\"qrc:/images/twemojis/1f600.png\" height=\"25\" width=\"25\">"));
    m_emj->setImageScale(2.0f);
    QCOMPARE(m_emj->createImgTag(QStringLiteral("1f600")),
             QStringLiteral("<img src=\"qrc:/images/twemojis/1f600.png\" height=\"50\" width=\"50\">"));
    QCOMPARE(m_emj->createImgTag(QStringLiteral("1f600"), true),
             QStringLiteral("<img src=\"qrc:/images/twemojis/1f600.png\" height=\"28\" width=\"28\">"));
    m_emj->setImageScale(1.25f);
    QVERIFY(m_emj->createImgTag(QStringLiteral("x")).contains(QStringLiteral("height=\"31.25\"")));
    QVERIFY(m_emj->createImgTag(QStringLiteral("x"), true).contains(QStringLiteral("width=\"17.5\"")));
    // Back to the default, because other slots use the same formatter.
    m_emj->setImageScale(1.0f);
}

// Start and end count rendered characters, without markers, and the end is exclusive; -1 means up
// to the end and a negative start counts as 0. With formatting on, a piece of a styled run gets
// its own markers: "_ab_ cd" renders as "ab cd", and 1 to 4 gives "_b_ c".
void tst_EmojiFormatter::copiesRenderedRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("formatting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bold letter with markers") << "*ab*" << 0 << 1 << true << "*a*";
    QTest::newRow("bold letter without") << "*ab*" << 0 << 1 << false << "a";
    QTest::newRow("whole bold text") << "*ab*" << 0 << -1 << true << "*ab*";
    QTest::newRow("rest of the text") << "*ab*" << 1 << -1 << false << "b";
    QTest::newRow("out of italic into text") << "_ab_ cd" << 1 << 4 << true << "_b_ c";
    QTest::newRow("negative start") << "xyz" << -3 << 2 << false << "xy";
    QTest::newRow("code block, whole") << "```\nab\n```" << 0 << -1 << true << "```\nab\n```";
}

void tst_EmojiFormatter::copiesRenderedRanges()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, formatting);
    QFETCH(QString, expected);
    DString d = m_emj->createDString(text);
    // Without the scan the markers would count as text and shift the positions.
    scanMarkup(d);
    QCOMPARE(m_emj->subdstring(d, start, end, formatting), expected);
}

// The name between the image prefix and ".png" becomes the text form, and its hex codes become the
// characters. The copy form is "%".
void tst_EmojiFormatter::turnsEditorImagesIntoParts()
{
    const DStringPart part =
        EmojiFormatter::partFromImageSource(QStringLiteral("qrc:/images/twemojis/1f468-200d-1f4bb.png"));
    QCOMPARE(part.kind(), DStringPartKind::Emoji);
    QCOMPARE(part.textForm(), QStringLiteral("1f468-200d-1f4bb"));
    QCOMPARE(part.characterForm(), fromCodePoints({0x1F468, 0x200D, 0x1F4BB}));
    QCOMPARE(part.copyForm(), QStringLiteral("%"));

    // "zz" is no hex number and gives code 0, while 41 gives "A"; a bad piece does not discard the
    // rest.
    QCOMPARE(EmojiFormatter::partFromImageSource(QStringLiteral("qrc:/images/twemojis/zz-41.png")).characterForm(),
             fromCodePoints({0x0, 0x41}));
    // Another folder, or an extension in another letter case, gives a default part.
    QCOMPARE(EmojiFormatter::partFromImageSource(QStringLiteral("qrc:/images/other/1f600.png")), DStringPart());
    QCOMPARE(EmojiFormatter::partFromImageSource(QStringLiteral("qrc:/images/twemojis/1f600.PNG")), DStringPart());
}

// The grid is built by initRecentlyUsed and not by the constructor; until then the starts are 0.
void tst_EmojiFormatter::gridIsEmptyUntilTheRecentsAreKnown()
{
    EmojiFormatter fresh;
    QVERIFY(fresh.emojisAll().isEmpty());
    QCOMPARE(fresh.smileysPeopleStart(), 0);
    QCOMPARE(fresh.flagsStart(), 0);
}

void tst_EmojiFormatter::gridSectionsStartWhereTheRecentsEnd_data()
{
    QTest::addColumn<QString>("recents");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<int>("cells");
    // Category sections of 483, 133, 126, 217, 84, 189, 217 and 273 cells
    // (header row, emoji, fillers to whole rows of 7).
    const QList<int> base{0, 483, 616, 742, 959, 1043, 1232, 1449};
    // Recents push all categories down by their header row and their own rows: one to seven names
    // take 7 + 7 = 14 cells, eight take 7 + 14 = 21. Without recents there is no header either.
    const auto shifted = [&base](int by) {
        QList<int> s;
        for (int v : base)
            s << v + by;
        return s;
    };
    QTest::newRow("no recents") << QString() << base << 1722;
    QTest::newRow("one recent") << "1f600" << shifted(14) << 1736;
    QTest::newRow("seven recents") << "1,2,3,4,5,6,7" << shifted(14) << 1736;
    QTest::newRow("eight recents") << "1,2,3,4,5,6,7,8" << shifted(21) << 1743;
    QTest::newRow("an empty item counts") << "1f600,,1f44d" << shifted(14) << 1736;
}

void tst_EmojiFormatter::gridSectionsStartWhereTheRecentsEnd()
{
    QFETCH(QString, recents);
    QFETCH(QList<int>, starts);
    QFETCH(int, cells);
    EmojiFormatter emj;
    QSignalSpy gridChanged(&emj, &EmojiFormatter::emojisAllChanged);
    QSignalSpy flagsMoved(&emj, &EmojiFormatter::flagsStartChanged);
    emj.initRecentlyUsed(recents);
    const QList<int> actual{emj.smileysPeopleStart(), emj.animalsNatureStart(), emj.foodStart(),
                            emj.travelStart(), emj.activitiesStart(), emj.objectsStart(),
                            emj.symbolsStart(), emj.flagsStart()};
    QCOMPARE(actual, starts);
    QCOMPARE(emj.emojisAll().size(), cells);
    // One rebuild must signal once, not once for each section.
    QCOMPARE(gridChanged.count(), 1);
    QCOMPARE(flagsMoved.count(), 1);
    // a second rebuild adds no second set of headers
    emj.initRecentlyUsed(recents);
    QCOMPARE(emj.emojisAll().size(), cells);
}

// The title of the recents starts with "#" and those of the categories with "%". A lone "%" is a
// filler cell.
void tst_EmojiFormatter::gridHasHeaderAndFillerCells()
{
    EmojiFormatter emj;
    emj.initRecentlyUsed(QStringLiteral("1f600"));
    const QStringList grid = emj.emojisAll();
    QCOMPARE(grid.at(0), QStringLiteral("#Recently Used"));
    QCOMPARE(grid.mid(1, 6), sixFillers());
    QCOMPARE(grid.at(7), QStringLiteral("1f600"));
    QCOMPARE(grid.mid(8, 6), sixFillers());
    const QStringList titles{"%Smileys & People", "%Animals & Nature", "%Food & Drink", "%Travel",
                             "%Activities", "%Objects", "%Symbols", "%Flags"};
    const QList<int> starts{emj.smileysPeopleStart(), emj.animalsNatureStart(), emj.foodStart(),
                            emj.travelStart(), emj.activitiesStart(), emj.objectsStart(),
                            emj.symbolsStart(), emj.flagsStart()};
    for (int c = 0; c < titles.size(); ++c) {
        QCOMPARE(grid.at(starts.at(c)), titles.at(c));
        QCOMPARE(grid.mid(starts.at(c) + 1, 6), sixFillers());
        // A header must stand in the first column, so each section before it has to end on a full
        // row.
        QCOMPARE(starts.at(c) % EmojiFormatter::gridColumns, 0);
    }
    QCOMPARE(grid.at(emj.smileysPeopleStart() + 7), QStringLiteral("1f600"));
    // The flags take 7 + 261 = 268 cells, so five fillers follow up to 273 and the last cell is
    // one of them.
    QCOMPARE(grid.last(), QStringLiteral("%"));
}

// The first fourteen names are kept in their order. They fill two rows below the header row, so
// the categories start at 7 + 14 = 21.
void tst_EmojiFormatter::keepsAtMostFourteenRecents()
{
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QString::number(i);
    EmojiFormatter emj;
    emj.initRecentlyUsed(twenty.join(QLatin1Char(',')));
    QCOMPARE(emj.emojisAll().mid(7, 14), twenty.mid(0, 14));
    QCOMPARE(emj.smileysPeopleStart(), 21);

    // An empty setting clears the recents, and their header goes with them.
    emj.initRecentlyUsed(QString());
    QCOMPARE(emj.smileysPeopleStart(), 0);
}

void tst_EmojiFormatter::commitMovesSentEmojiToTheFront()
{
    EmojiFormatter emj;
    QSignalSpy stored(&emj, &EmojiFormatter::recentlyUsedEmojisSettingChanged);
    emj.initRecentlyUsed(QStringLiteral("1f44d,263a"));
    // Reading the stored value must not report it as changed.
    QCOMPARE(stored.count(), 0);

    emj.commitRecentlyUsedEmojis();
    QCOMPARE(stored.count(), 0); // nothing pending

    // Added names wait for the commit. It puts the latest first and lists each once, before the
    // older ones: 1f600, 1f44d, then 263a, with the old 1f44d not repeated.
    for (const QString &name : {QStringLiteral("1f600"), QStringLiteral("1f44d"), QStringLiteral("1f600")})
        emj.addRecentlyUsedEmoji(name);
    QCOMPARE(emj.emojisAll().at(7), QStringLiteral("1f44d")); // not before the commit
    emj.commitRecentlyUsedEmojis();
    QCOMPARE(stored.count(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), QStringLiteral("1f600,1f44d,263a"));
    QCOMPARE(emj.emojisAll().mid(7, 3), (QStringList{"1f600", "1f44d", "263a"}));

    // Of twenty new names only fourteen fit, 19 down to 6, and the earlier recents drop out.
    for (int i = 0; i < 20; ++i)
        emj.addRecentlyUsedEmoji(QString::number(i));
    emj.commitRecentlyUsedEmojis();
    QCOMPARE(stored.last().at(0).toString().split(QLatin1Char(',')).size(), 14);
    QCOMPARE(stored.last().at(0).toString().section(QLatin1Char(','), 0, 0), QStringLiteral("19"));
}

// Runs with a core application only, so no display is needed. The moc output is included below
// because the class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_EmojiFormatter)
#include "tst_EmojiFormatter.moc"
