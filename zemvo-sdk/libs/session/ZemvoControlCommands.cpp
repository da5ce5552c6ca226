#include "ZemvoControlCommands.h"

namespace {

struct CommandRow
{
    int code;
    const char *text;
    int messageType; // 0: no message of its own
};

const CommandRow kCommands[] = {
    {1, "create room", 4001},
    {2, "edit room members", 4002},
    {3, "leave room", 4003},
    {4, "edit room settings", 4004},
    {5, "getcontext", 0},
    {6, "delete room", 4005},
    {7, "recall/delete message", 4011},
    {8, "recovery request", 4006},
    {9, "recovery response", 4007},
    {10, "history request", 4008},
    {11, "history response", 4009},
    {12, "message attibutes", 4012},
    {13, "sync msgs attributes request", 4013},
    {14, "modify private property", 4014},
};

QString unknownCommand()
{
    return QStringLiteral("UNKNOWN CONTROL MESSAGE");
}

} // namespace

int ZemvoControlCommands::controlCommandCode(const QString &text)
{
    if (text.isEmpty())
        return 0;
    for (const CommandRow &row : kCommands) {
        if (text == QLatin1String(row.text))
            return row.code;
    }
    return 0;
}

QString ZemvoControlCommands::controlCommandName(int code)
{
    for (const CommandRow &row : kCommands) {
        if (row.code == code && row.messageType != 0)
            return QString::fromLatin1(row.text);
    }
    return unknownCommand();
}

QString ZemvoControlCommands::controlMessageTypeName(int type)
{
    for (const CommandRow &row : kCommands) {
        if (row.messageType != 0 && row.messageType == type)
            return QString::fromLatin1(row.text);
    }
    return unknownCommand();
}
