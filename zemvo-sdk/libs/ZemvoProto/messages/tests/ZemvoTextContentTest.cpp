// Text rules: composed text, mentions and cuts in UTF-16 units, links.
#include "ZemvoTextContent.h"

#include <QtTest>

using Cuts = QList<QPair<quint64, quint64>>;
// Lets the Cuts column be stored in a QVariant and fetched again. The alias also keeps the comma
// of the pair type out of the macro argument, where it would split it in two.
Q_DECLARE_METATYPE(Cuts)

class ZemvoTextContentTest : public QObject
{
    Q_OBJECT

private slots:
    void composedText_data();
    void composedText();
    void writeMentions_data();
    void writeMentions();
    void readMentions();
    void textCuts_data();
    void textCuts();
    void draftLinks();
};

void ZemvoTextContentTest::composedText_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("sent");
    // U+2028 inside the text becomes an ordinary newline.
    QTest::newRow("line separators") << QString("a") + QChar(0x2028) + "b" << "a\nb";
    QTest::newRow("trimmed") << "  hi\t\n" << "hi";
    // At the end of the text the separator must vanish altogether, not survive as a trailing
    // newline.
    QTest::newRow("trailing separator") << QString("x") + QChar(0x2028) << "x";
    QTest::newRow("blank") << " \n " << "";
}

void ZemvoTextContentTest::composedText()
{
    QFETCH(QString, editor);
    QFETCH(QString, sent);
    QCOMPARE(ZemvoTextContent::composedText(editor), sent);
}

void ZemvoTextContentTest::writeMentions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("end");
    // The @ stands at 6 and the mention is four units long, so the end is 10, one past the last
    // letter; the exclamation mark is outside.
    QTest::newRow("ann") << "hello @Ann!" << "Ann" << quint64(6) << quint64(10);
    // Each surrogate pair before the mention counts two units.
    QTest::newRow("after emoji") << QString::fromUtf8("\xF0\x9F\x98\x82\xF0\x9F\x98\x82 @Ann") << "Ann" << quint64(5)
                                 << quint64(9);
    // The emoji in the name counts two units as well: one for the @, two for Bo and two for the
    // emoji give an end of 5.
    QTest::newRow("name with emoji") << QString::fromUtf8("@Bo\xF0\x9F\x98\x82 hi") << QString::fromUtf8("Bo\xF0\x9F\x98\x82")
                                     << quint64(0) << quint64(5);
}

void ZemvoTextContentTest::writeMentions()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(quint64, start);
    QFETCH(quint64, end);
    // indexOf counts UTF-16 units, the same measure that the expected positions use.
    const int at = text.indexOf('@' + name);
    QVERIFY(at >= 0);
    MessageBody_Text body;
    // One mention of a user, one without a user id and one of everyone; only the second must be
    // left out.
    const QList<ZemvoDraftMention> mentions = {
        {at, name, "hash-ann", false},
        {0, "Ghost", QString(), false}, // the sender could not find the user
        {0, "all", "all", true},
    };
    ZemvoTextContent::writeMentions(body, mentions, false);
    QCOMPARE(body.mentionlist_size(), 2);
    QCOMPARE(body.mentionlist(0).startindex(), start);
    QCOMPARE(body.mentionlist(0).endindex(), end);
    QCOMPARE(body.mentionlist(0).userid(), std::string("hash-ann"));
    // The draft's id is "all", but the body carries it as "@all".
    QCOMPARE(body.mentionlist(1).userid(), std::string("@all"));

    // The same body is used again, so this also shows that the two mentions written before are
    // removed, not just that none are added.
    ZemvoTextContent::writeMentions(body, mentions, true);
    QCOMPARE(body.mentionlist_size(), 0);
}

void ZemvoTextContentTest::readMentions()
{
    MessageBody_Text text;
    // Both "all" and "@all" must be read as everyone.
    const char *ids[] = {"hash-ann", "all", "hash-unknown", "hash-me", "@all"};
    for (int i = 0; i < 5; ++i) {
        auto *mention = text.add_mentionlist();
        // Entry i starts at i * 10, so a start index in the result tells which entry it came from:
        // 40 is the fifth.
        mention->set_startindex(static_cast<quint64>(i * 10));
        mention->set_endindex(static_cast<quint64>(i * 10 + 4));
        mention->set_userid(ids[i]);
    }
    // Neither spelling of everyone is listed here, so those mentions must be kept without the
    // lookup knowing them.
    const QStringList known = {"hash-ann", "hash-me"};
    const ZemvoMentionReading reading = ZemvoTextContent::readMentions(
        text, [&known](const QString &id) { return known.contains(id); }, "hash-me");
    QVERIFY(reading.mentionsSelf);
    QVERIFY(reading.mentionsEveryone);
    // Last entry first; the unknown user is dropped.
    QCOMPARE(reading.mentions.size(), 4);
    // With the third entry dropped, the reversed order is "@all", "hash-me", "all", "hash-ann".
    QVERIFY(reading.mentions.at(0).everyone);
    QCOMPARE(reading.mentions.at(0).startIndex, quint64(40));
    QCOMPARE(reading.mentions.at(1).userId, QString("hash-me"));
    QVERIFY(reading.mentions.at(1).isSelf);
    QVERIFY(reading.mentions.at(2).everyone);
    QCOMPARE(reading.mentions.at(3).userId, QString("hash-ann"));
    QVERIFY(!reading.mentions.at(3).isSelf);

    MessageBody_Text plain;
    plain.add_mentionlist()->set_userid("hash-ann");
    // With no lookup function given, the reading comes back empty and both flags stay false.
    const ZemvoMentionReading none = ZemvoTextContent::readMentions(plain, nullptr, "hash-me");
    QVERIFY(none.mentions.isEmpty() && !none.mentionsSelf && !none.mentionsEveryone);
}

void ZemvoTextContentTest::textCuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Cuts>("cuts");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("warnings");
    // The end index belongs to the cut, unlike that of a mention: 1 to 2 removes "bc" and 4 to 4
    // removes "e", which leaves "adf".
    QTest::newRow("two cuts, inclusive ends") << "abcdef" << Cuts{{1, 2}, {4, 4}} << "adf" << QStringList();
    QTest::newRow("given in any order") << "abcdef" << Cuts{{4, 4}, {1, 2}} << "adf" << QStringList();
    // The last unit has index 5, yet an end of 6, the length of the text, is accepted and cuts up
    // to the end without a warning.
    QTest::newRow("end equals length") << "abcdef" << Cuts{{5, 6}} << "abcde" << QStringList();
    QTest::newRow("reversed is skipped") << "abcdef" << Cuts{{2, 1}} << "abcdef"
                                         << QStringList{"Invalid TextCut values: startindex()=2, endindex()=1"};
    // A bad cut is skipped alone: 7 is beyond the length of 6, but the second cut still removes
    // "a".
    QTest::newRow("past the end is skipped") << "abcdef" << Cuts{{0, 7}, {0, 0}} << "bcdef"
                                             << QStringList{"Invalid TextCut values: startindex()=0, endindex()=7"};
    // This is the largest 64-bit value. Adding one would wrap it to 0 and narrowing it to int
    // would make it negative, so the range has to be checked before either.
    QTest::newRow("huge values") << "abc" << Cuts{{0, Q_UINT64_C(18446744073709551615)}} << "abc"
                                 << QStringList{"Invalid TextCut values: startindex()=0, endindex()=18446744073709551615"};
    // Positions are UTF-16 units: the emoji is two.
    QTest::newRow("surrogate pair") << QString::fromUtf8("a\xF0\x9F\x98\x82" "b") << Cuts{{1, 2}} << "ab" << QStringList();
    QTest::newRow("no cuts") << "abc" << Cuts{} << "abc" << QStringList();
    // Together the cuts cover 1 to 5. Applied one after the other, the second would hit text that
    // had already moved.
    QTest::newRow("overlapping cuts merge") << "abcdefgh" << Cuts{{1, 3}, {2, 5}} << "agh" << QStringList();
    QTest::newRow("nested cut") << "abcdefgh" << Cuts{{1, 6}, {2, 3}} << "ah" << QStringList();
    // Cutting "bc" twice by position would also take "de" and leave "af".
    QTest::newRow("same cut twice") << "abcdef" << Cuts{{1, 2}, {1, 2}} << "adef" << QStringList();
    // The cut ends on the first half of the emoji. It is widened to the whole pair, since half a
    // pair is not a valid character.
    QTest::newRow("end inside a surrogate pair") << QString::fromUtf8("a\xF0\x9F\x98\x82" "b") << Cuts{{0, 1}}
                                                 << "b" << QStringList();
    // Here the cut holds only the second half, so it is widened backwards.
    QTest::newRow("start inside a surrogate pair") << QString::fromUtf8("a\xF0\x9F\x98\x82" "b") << Cuts{{2, 2}}
                                                   << "ab" << QStringList();
    // An end of 0 equals the length of 0, so there is nothing to remove and no warning.
    QTest::newRow("empty text") << "" << Cuts{{0, 0}} << "" << QStringList();
}

void ZemvoTextContentTest::textCuts()
{
    QFETCH(QString, text);
    QFETCH(Cuts, cuts);
    QFETCH(QString, display);
    QFETCH(QStringList, warnings);
    MessageBody_Text body;
    body.set_text(text.toStdString());
    ZemvoTextContent::writeTextCuts(body, cuts);
    // Writing keeps every cut, even reversed, repeated or out of range; they are judged only when
    // displayText reads them.
    QCOMPARE(body.textcut_size(), cuts.size());
    // The warnings must be registered before displayText logs them, and one that does not come
    // fails the test.
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QCOMPARE(ZemvoTextContent::displayText(body), display);
    QCOMPARE(QString::fromStdString(body.text()), text); // the stored text stays
}

void ZemvoTextContentTest::draftLinks()
{
    MessageBody_Text text;
    // The second value of a draft becomes the description and the third the page title.
    ZemvoTextContent::writeDraftLinks(text, {{"https://a.example/", "", "Title", "", ""},
                                             {"", "dropped without url", "", "", ""},
                                             {"https://b.example/", "d", "", "https://b.example/i.png", "f"}});
    // The draft without an address is left out, so the third draft is found at index 1.
    QCOMPARE(text.links_size(), 2);
    const Link &a = text.links(0);
    QVERIFY(a.has_url() && a.has_pagetitle());
    // Empty values leave their fields unset, which has_ functions tell apart from fields set to an
    // empty string.
    QVERIFY(!a.has_description() && !a.has_imageurl() && !a.has_faviconurl() && !a.has_sitename());
    const Link &b = text.links(1);
    QVERIFY(b.has_description() && b.has_imageurl() && b.has_faviconurl() && !b.has_pagetitle());
}

QTEST_GUILESS_MAIN(ZemvoTextContentTest)
#include "ZemvoTextContentTest.moc"
