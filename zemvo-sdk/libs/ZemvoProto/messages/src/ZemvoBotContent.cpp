#include "ZemvoBotContent.h"

#include "ZemvoProtoLog.h"

namespace {

std::string utf8(const QString &value)
{
    return value.toStdString();
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

template <typename Setter>
void setIfNotEmpty(const QString &value, Setter setter)
{
    if (!value.isEmpty())
        setter(utf8(value));
}

bool fillButton(MessageBody_Text_ButtonMsg_Button &button, const ZemvoBotButton &record)
{
    if (record.type == QLatin1String("message")) {
        auto *msg = button.mutable_msgbutton();
        setIfNotEmpty(record.text, [msg](const std::string &v) { msg->set_text(v); });
        msg->set_message(utf8(record.value));
    } else if (record.type == QLatin1String("url")) {
        auto *url = button.mutable_urlbutton();
        setIfNotEmpty(record.text, [url](const std::string &v) { url->set_text(v); });
        url->set_url(utf8(record.value));
    } else if (record.type == QLatin1String("location")) {
        if (!MessageBody_Text_ButtonMsg_ButtonLocationType_IsValid(record.locationType)) {
            qCWarning(zemvoProtoLog) << "BOT BUTTON: Ignored location button with invalid type"
                                     << record.locationType;
            return false;
        }
        auto *location = button.mutable_locationbutton();
        setIfNotEmpty(record.text, [location](const std::string &v) { location->set_text(v); });
        location->set_type(static_cast<MessageBody_Text_ButtonMsg_ButtonLocationType>(record.locationType));
    } else if (record.type == QLatin1String("dm")) {
        auto *dm = button.mutable_dmbutton();
        setIfNotEmpty(record.text, [dm](const std::string &v) { dm->set_text(v); });
        dm->set_idhash(utf8(record.idHash));
        dm->set_useralias(utf8(record.userAlias));
        setIfNotEmpty(record.msgToDM, [dm](const std::string &v) { dm->set_msgtodm(v); });
        setIfNotEmpty(record.msgToSend, [dm](const std::string &v) { dm->set_msgtosend(v); });
    } else {
        return false;
    }
    if (record.preferred)
        button.set_preferred(true);
    return true;
}

} // namespace

void ZemvoBotContent::writeButtons(MessageBody_Text &text, const QList<ZemvoBotButton> &buttons)
{
    text.clear_buttons();
    for (const ZemvoBotButton &record : buttons) {
        MessageBody_Text_ButtonMsg_Button button;
        if (fillButton(button, record))
            *text.mutable_buttons()->add_button() = button;
    }
}

QList<ZemvoBotButton> ZemvoBotContent::readButtons(const MessageBody_Text &body)
{
    QList<ZemvoBotButton> buttons;
    for (const MessageBody_Text_ButtonMsg_Button &button : body.buttons().button()) {
        ZemvoBotButton record;
        record.preferred = button.preferred();
        switch (button.content_case()) {
        case MessageBody_Text_ButtonMsg_Button::kMsgButton:
            record.type = QStringLiteral("message");
            record.text = text(button.msgbutton().text());
            record.value = text(button.msgbutton().message());
            break;
        case MessageBody_Text_ButtonMsg_Button::kLocationButton:
            record.type = QStringLiteral("location");
            record.text = text(button.locationbutton().text());
            record.locationType = button.locationbutton().type();
            break;
        case MessageBody_Text_ButtonMsg_Button::kDmButton:
            record.type = QStringLiteral("dm");
            record.text = text(button.dmbutton().text());
            record.idHash = text(button.dmbutton().idhash());
            record.userAlias = text(button.dmbutton().useralias());
            record.msgToDM = text(button.dmbutton().msgtodm());
            record.msgToSend = text(button.dmbutton().msgtosend());
            break;
        case MessageBody_Text_ButtonMsg_Button::kUrlButton: // received URL buttons are not shown
        case MessageBody_Text_ButtonMsg_Button::CONTENT_NOT_SET:
            continue;
        }
        buttons.append(record);
    }
    return buttons;
}

bool ZemvoBotContent::writeTable(MessageBody_Text &text, const ZemvoBotTable &table)
{
    text.clear_tablemeta();
    if (table.name.isEmpty() || table.firstColumnName.isEmpty() || table.rows.isEmpty())
        return false;
    MessageBody_Text_TableMeta *meta = text.mutable_tablemeta();
    meta->set_name(utf8(table.name));
    meta->set_firstcolumnname(utf8(table.firstColumnName));
    setIfNotEmpty(table.secondColumnName, [meta](const std::string &v) { meta->set_secondcolumnname(v); });
    setIfNotEmpty(table.actionColumnName, [meta](const std::string &v) { meta->set_actioncolumnname(v); });
    for (const ZemvoBotTableRow &row : table.rows) {
        MessageBody_Text_TableItem *item = meta->add_items();
        setIfNotEmpty(row.firstColumnValue, [item](const std::string &v) { item->set_firstcolumnvalue(v); });
        setIfNotEmpty(row.secondColumnValue, [item](const std::string &v) { item->set_secondcolumnvalue(v); });
        setIfNotEmpty(row.response, [item](const std::string &v) { item->set_response(v); });
    }
    return true;
}

ZemvoBotTable ZemvoBotContent::readTable(const MessageBody_Text &body)
{
    ZemvoBotTable table;
    if (!body.has_tablemeta())
        return table;
    const MessageBody_Text_TableMeta &meta = body.tablemeta();
    table.name = text(meta.name());
    table.firstColumnName = text(meta.firstcolumnname());
    table.secondColumnName = text(meta.secondcolumnname());
    table.actionColumnName = text(meta.actioncolumnname());
    for (const MessageBody_Text_TableItem &item : meta.items())
        table.rows.append({text(item.firstcolumnvalue()), text(item.secondcolumnvalue()), text(item.response())});
    return table;
}
