#pragma once

#include <QList>
#include <QString>

// The queries the search worker runs; the number is what an action stores.
enum class SearchKind : int {
    TextMessages = 1,
    FileNames = 2,
    AllStarred = 3,
    StarredTextMessages = 4,
    StarredFileNames = 5,
    RecentConversations = 6,
    MyFileNames = 7,
};

// One queued search. An invalid action is an inert wake-up entry that the
// worker drops without running it.
struct SearchAction
{
    bool valid = true;
    QString text; // exactly as typed; empty for the listings
    SearchKind kind = SearchKind::TextMessages;
    int limit = -1; // -1: no limit
    int offset = 0;
};

using SearchActionList = QList<SearchAction>;
