#pragma once

#include <QByteArray>

// The answers that carry nothing secret: plain JSON {"status":n,"value":m}
// or the decimal status text.
class ZemvoIntResponse
{
public:
    // The server's code ("status" of the JSON, or the decimal text); status
    // 1 when the answer reads, -2 when it does not (the code is then -2).
    static int processIntResponse(const QByteArray &reply, qint32 &status);
    // 1 when the answer reads and its code is 0; -2 when it does not read;
    // -1 for any other code.
    static qint32 parseIntResponse(const QByteArray &reply);
};
