#pragma once

#include <QString>

// The names of group-control commands: the command texts that control
// messages carry, their control kinds and their message types.
class ZemvoControlCommands
{
public:
    // The kind of a command text; 0 for an empty or unknown text.
    static int controlCommandCode(const QString &text);
    // The text of a kind; "UNKNOWN CONTROL MESSAGE" for 5 (which names no
    // control message of its own) and for every unknown kind.
    static QString controlCommandName(int code);
    // The text of a control message type; "UNKNOWN CONTROL MESSAGE" for any
    // other type.
    static QString controlMessageTypeName(int type);
};
