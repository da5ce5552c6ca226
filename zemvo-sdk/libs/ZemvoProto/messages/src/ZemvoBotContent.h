#pragma once

#include "MessageBody.pb.h"

#include <QList>
#include <QString>

// One bot button. type is the record's type word: "message", "url",
// "location" or "dm".
struct ZemvoBotButton
{
    QString type;
    QString text;
    QString value; // message to send, or the URL
    int locationType = 0;
    QString idHash;
    QString userAlias;
    QString msgToDM;
    QString msgToSend;
    bool preferred = false;
};

struct ZemvoBotTableRow
{
    QString firstColumnValue;
    QString secondColumnValue;
    QString response; // sent as a text message when the row is clicked
};

struct ZemvoBotTable
{
    QString name;
    QString firstColumnName;
    QString secondColumnName;
    QString actionColumnName;
    QList<ZemvoBotTableRow> rows;

    bool isEmpty() const { return name.isEmpty() && firstColumnName.isEmpty() && rows.isEmpty(); }
};

// Buttons and tables that bots put under a text message.
class ZemvoBotContent
{
public:
    // Records with an unknown type word add no button; a location button
    // with an undeclared type is left out, since its type is required.
    static void writeButtons(MessageBody_Text &text, const QList<ZemvoBotButton> &buttons);

    // The buttons to show, in order; URL buttons are skipped.
    static QList<ZemvoBotButton> readButtons(const MessageBody_Text &text);

    // Written only with a name, a first column name and at least one row.
    static bool writeTable(MessageBody_Text &text, const ZemvoBotTable &table);

    static ZemvoBotTable readTable(const MessageBody_Text &text);

    static bool isClickable(const ZemvoBotTableRow &row) { return !row.response.isEmpty(); }
};
