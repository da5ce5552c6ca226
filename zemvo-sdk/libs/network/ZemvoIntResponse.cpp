/*
 * Reads a short status reply, first as a decimal number and then as a JSON object.
 */
#include "ZemvoIntResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

int ZemvoIntResponse::processIntResponse(const QByteArray &reply, qint32 &status)
{
    const QByteArray text = reply.trimmed();
    bool isNumber = false;
    const int code = text.toInt(&isNumber);
    status = 1;
    if (isNumber)
        return code;
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    // {"status":25} gives 25. A status that is missing or not a JSON number makes the reply
    // unreadable.
    if (json.value(QStringLiteral("status")).isDouble())
        return json.value(QStringLiteral("status")).toInt();
    status = -2;
    return -2;
}

qint32 ZemvoIntResponse::parseIntResponse(const QByteArray &reply)
{
    qint32 status = 1;
    const int code = processIntResponse(reply, status);
    if (status != 1)
        return status;
    return code == 0 ? 1 : -1;
}
