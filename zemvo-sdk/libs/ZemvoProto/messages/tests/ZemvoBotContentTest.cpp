// Bot buttons and tables: what a writer puts on the wire and what a reader
// shows.
#include "ZemvoBotContent.h"

#include <QtTest>

namespace {

// Sets just these three fields; the others keep the defaults of ZemvoBotButton. An argument left
// out is a null QString, so button("dm") has neither text nor value.
ZemvoBotButton button(const QString &type, const QString &text = QString(), const QString &value = QString())
{
    ZemvoBotButton record;
    record.type = type;
    record.text = text;
    record.value = value;
    return record;
}

} // namespace

// QtTest runs the private slots in the order declared and pairs table_data() with table() by the
// name suffix. The slots share no state: each builds its own messages.
class ZemvoBotContentTest : public QObject
{
    Q_OBJECT

private slots:
    void writeButtons();
    void readButtonsSkipsUrl();
    void buttonsSurviveTheWire();
    void table_data();
    void table();
    void clickableRows();
};

// Six buttons go in and four come out: the location with type 9 and the unknown "carousel" are
// dropped. The rest close up in their order, so the location is at index 2 and the dm at index 3.
void ZemvoBotContentTest::writeButtons()
{
    MessageBody_Text text;
    QList<ZemvoBotButton> buttons;
    buttons.append(button("message", "", "yes please"));
    ZemvoBotButton url = button("url", "Open", "https://example.org/");
    url.preferred = true;
    buttons.append(url);
    ZemvoBotButton location = button("location", "Share");
    location.locationType = 1;
    buttons.append(location);
    ZemvoBotButton badLocation = button("location");
    badLocation.locationType = 9;
    buttons.append(badLocation);
    ZemvoBotButton dm = button("dm");
    dm.idHash = "hash-bot";
    dm.userAlias = "helper";
    dm.msgToDM = "hi";
    buttons.append(dm);
    buttons.append(button("carousel", "unknown type word"));

    // Must stand before the call that warns. QtTest also fails the test if this exact text never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, "BOT BUTTON: Ignored location button with invalid type 9");
    ZemvoBotContent::writeButtons(text, buttons);
    QCOMPARE(text.buttons().button_size(), 4);
    const auto &msg = text.buttons().button(0);
    // Empty text and a preferred flag that is not set are left off the wire, not written as "" or
    // false.
    QVERIFY(msg.has_msgbutton() && !msg.msgbutton().has_text() && !msg.has_preferred());
    QCOMPARE(msg.msgbutton().message(), std::string("yes please"));
    QVERIFY(text.buttons().button(1).has_urlbutton() && text.buttons().button(1).preferred());
    QCOMPARE(text.buttons().button(2).locationbutton().type(), MessageBody_Text_ButtonMsg::START_SHARE_LOCATION);
    const auto &dmButton = text.buttons().button(3).dmbutton();
    QVERIFY(dmButton.has_idhash() && dmButton.has_useralias() && dmButton.has_msgtodm());
    QVERIFY(!dmButton.has_msgtosend() && !dmButton.has_text());
    QVERIFY(text.IsInitialized());
}

// The reader gives back one of the three wire buttons: the url button is dropped although the
// writer can send it, and so is the one that has a flag but no button kind.
void ZemvoBotContentTest::readButtonsSkipsUrl()
{
    MessageBody_Text text;
    text.mutable_buttons()->add_button()->mutable_urlbutton()->set_url("https://example.org/");
    auto *msg = text.mutable_buttons()->add_button();
    msg->mutable_msgbutton()->set_text("Yes");
    msg->mutable_msgbutton()->set_message("yes");
    msg->set_preferred(true);
    text.mutable_buttons()->add_button()->set_preferred(true); // no member
    const QList<ZemvoBotButton> shown = ZemvoBotContent::readButtons(text);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).type, QString("message"));
    QCOMPARE(shown.at(0).text, QString("Yes"));
    QCOMPARE(shown.at(0).value, QString("yes"));
    QVERIFY(shown.at(0).preferred);
}

void ZemvoBotContentTest::buttonsSurviveTheWire()
{
    MessageBody body;
    ZemvoBotButton dm = button("dm", "Ask");
    dm.idHash = "h";
    dm.userAlias = "alias";
    dm.msgToSend = "asked";
    ZemvoBotButton location = button("location");
    location.locationType = 2;
    // The dm button carries msgToSend here, while writeButtons() covers msgToDM. The location has
    // no text and must still be kept.
    ZemvoBotContent::writeButtons(*body.mutable_text(), {dm, location});
    MessageBody parsed;
    QVERIFY(parsed.ParseFromString(body.SerializeAsString()));
    const QList<ZemvoBotButton> shown = ZemvoBotContent::readButtons(parsed.text());
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).userAlias, QString("alias"));
    QCOMPARE(shown.at(0).msgToSend, QString("asked"));
    QCOMPARE(shown.at(1).locationType, 2);
}

// "complete" is the good case; each other row spoils one condition: the name, the first column
// name or the row count.
void ZemvoBotContentTest::table_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("written");
    QTest::newRow("complete") << "Menu" << "Dish" << 2 << true;
    QTest::newRow("no name") << "" << "Dish" << 2 << false;
    QTest::newRow("no first column") << "Menu" << "" << 2 << false;
    QTest::newRow("no rows") << "Menu" << "Dish" << 0 << false;
}

void ZemvoBotContentTest::table()
{
    QFETCH(QString, name);
    QFETCH(QString, first);
    QFETCH(int, rows);
    QFETCH(bool, written);
    ZemvoBotTable table{name, first, QString(), "Order", {}};
    // Row 0 becomes {"item 0", null, null} and row 1 {"item 1", null, "order 1"}, so one table
    // covers a row without a response and a row with one.
    for (int i = 0; i < rows; ++i)
        table.rows.append({QString("item %1").arg(i), QString(), i == 0 ? QString() : QString("order %1").arg(i)});
    MessageBody body;
    QCOMPARE(ZemvoBotContent::writeTable(*body.mutable_text(), table), written);
    QCOMPARE(body.text().has_tablemeta(), written);
    // A refused table has no meta to look at, and the checks below need two rows.
    if (!written)
        return;
    const MessageBody_Text_TableMeta &meta = body.text().tablemeta();
    QVERIFY(!meta.has_secondcolumnname() && meta.has_actioncolumnname());
    QVERIFY(!meta.items(0).has_response() && !meta.items(0).has_secondcolumnvalue());
    MessageBody parsed;
    QVERIFY(parsed.ParseFromString(body.SerializeAsString()));
    const ZemvoBotTable read = ZemvoBotContent::readTable(parsed.text());
    QCOMPARE(read.name, name);
    QCOMPARE(read.rows.size(), rows);
    QCOMPARE(read.rows.at(1).response, QString("order 1"));
}

// The third value, the response, decides: labels alone are not clickable, while a response with
// both labels empty is.
void ZemvoBotContentTest::clickableRows()
{
    QVERIFY(!ZemvoBotContent::isClickable({"a", "b", ""}));
    QVERIFY(ZemvoBotContent::isClickable({"", "", "send me"}));
    MessageBody_Text text;
    QVERIFY(ZemvoBotContent::readTable(text).isEmpty());
}

QTEST_GUILESS_MAIN(ZemvoBotContentTest)
#include "ZemvoBotContentTest.moc"
