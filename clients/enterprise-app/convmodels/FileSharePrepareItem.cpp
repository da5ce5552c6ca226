/*
 * Counts the U+202E characters to log one line for each, then removes them; a name without any is
 * stored unchanged.
 */
#include "FileSharePrepareItem.h"

#include <QDebug>

void FileSharePrepareItem::setNewFileName(const QString &text)
{
    static const QChar kRightToLeftOverride(0x202E);
    QString name = text;
    const int overrides = name.count(kRightToLeftOverride);
    for (int i = 0; i < overrides; ++i)
        qDebug() << "FILTERING ILLEGAL CHARACTER: RLO (U+202E)";
    name.remove(kRightToLeftOverride);
    newFileName = name;
}
