#pragma once

#include <QDateTime>
#include <QString>

// Who uploaded, saved and last changed a saved file, and when: display
// names and local times, empty and null where the file's metadata has none.
struct FileUserTimes {
    QString uploadedByUser;
    QDateTime uploadedTime;
    QString pinnedByUser;
    QDateTime pinnedTime;
    QString modifiedByUser;
    QDateTime modifiedTime;
};
