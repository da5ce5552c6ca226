#pragma once

#include <QObject>
#include <QString>

// Whether a name the user typed can name a file on every system the
// program runs on: not empty, at most 255 UTF-16 units, none of the
// characters Windows refuses or the shell treats specially, no line or
// paragraph separator and no specials (U+FFF9..U+FFFF).
class FileNameValidator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE bool validateFileName(QString filename) const;
};
