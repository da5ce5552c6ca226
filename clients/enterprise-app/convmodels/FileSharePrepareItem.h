#pragma once

// One file staged for upload: picked, dropped or pasted by the user (or a
// recorded voice memo), with the name it is sent under, the conversation it
// goes to and whether the user accepted it. A value; travels in signals.

#include <QMetaType>
#include <QMimeType>
#include <QString>
#include <QUrl>

struct FileSharePrepareItem {
    QUrl url;
    QString newFileName;
    QString comments;
    // The preview's id in the staging model's image provider.
    QString image;
    QString convo;
    QMimeType mimeType;
    bool accepted = false;
    // A voice memo's length in milliseconds; 0 for files.
    qint64 duration = 0;

    // The name without right-to-left overrides, which could make
    // "txt.exe" read as "exe.txt".
    void setNewFileName(const QString &text);
};

Q_DECLARE_METATYPE(FileSharePrepareItem)
