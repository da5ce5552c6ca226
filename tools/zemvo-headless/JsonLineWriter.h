#pragma once

#include <QJsonObject>

// Standard output of the driver: one compact JSON object per line, written
// and flushed at once so a script reading the pipe sees each answer as it
// happens. Nothing else of the process writes to standard output (logs go
// to standard error and the data directory).
class JsonLineWriter
{
public:
    static void write(const QJsonObject &object);
    static void error(const QString &command, const QString &text);
};
