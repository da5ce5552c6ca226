#pragma once

class QSqlRecord;

// Positions of the message columns in one query's result, looked up once
// per query by name (without regard to case); -1 for a column the query
// does not return.
struct MessageColumnIndexes
{
    int _id = -1;
    int state = -1;
    int msgID = -1;
    int vGroupID = -1;
    int class_ = -1;
    int readTimestamp = -1;
    int timestamp = -1;
    int usec = -1;
    int type = -1;
    int convo = -1;
    int destructTime = -1;
    int appSender = -1;
    int userSender = -1;
    int senderAppID = -1;
    int senderUserID = -1;
    int bodyKey = -1;
    int bodyText = -1;
    int bodyData = -1;
    int tMsgID = -1;
    int ttl = -1;
    int bor = -1;
    int needsSync = -1;
    int isRead = -1;
    int isMsgStarred = -1;
    int msgFileName = -1;
    int skipCleanup = -1;
    int clientMSN = -1;
    int isHidden = -1;
    int retryCount = -1;

    MessageColumnIndexes() = default;
    explicit MessageColumnIndexes(const QSqlRecord &record);
};
