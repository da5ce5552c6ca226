#pragma once

#include <QString>
#include <QStringList>

// One line of the driver's input, split into its command word and
// arguments. Arguments are separated by spaces; the last argument a command
// takes is the rest of the line, so passwords and message texts may hold
// spaces.
struct HeadlessCommand
{
    QString name;
    QStringList arguments;
    // Empty when the line is a valid command; otherwise what is wrong, in
    // words fit for the answer (never the line itself, which may hold a
    // password).
    QString error;

    static HeadlessCommand parse(const QString &line);
    // The commands and their arguments, for the error texts.
    static QString usage(const QString &name);
    static bool isKnown(const QString &name);
};
