#pragma once

#include "DString.h"
#include "FileDisplayRecord.h"

#include <QMetaType>
#include <QString>

class SearchTimeTexts;

// One result row of the message search. A plain value: it crosses from the
// worker thread to the model by copy in a queued signal.
class SearchItem
{
public:
    // The sections of the search list (SearchModel::Section has the same values).
    enum Section { RoomsConversations = 0, Files = 1, Messages = 2, Starred = 3, RecentSearches = 4 };
    // fileType values.
    enum FileType { NoFile = 0, File = 1, Image = 2, VoiceMemo = 3 };

    SearchItem() = default;
    // `seconds` below 1 means no time: both time texts stay empty. The
    // texts are local times; a caller that makes many rows passes `times`,
    // which formats each day and minute once.
    SearchItem(const QString &vGroupID, const QString &title, const QString &senderUserID, qint64 seconds,
               const QString &msgID, bool starred, int section, SearchTimeTexts *times = nullptr);

    QString vGroupID, title, senderUserID, dateText, timeText, msgID;
    bool starred = false;
    int fileType = NoFile;
    FileDisplayRecord fileInfo; // all empty and zero for rows that are not files
    int section = Messages;
    DString body;
};

Q_DECLARE_METATYPE(SearchItem)

// Registers "SearchItem" with the meta-type system (for queued signals).
void registerSearchItemMetaType();
