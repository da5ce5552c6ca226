#pragma once

#include <QString>

// What the window shows of a file by its MIME type: a short type name, a
// readable description and the colour of its badge.
struct ZemvoFileType {
    QString shortName;
    QString description;
    QString colour;
};

class ZemvoFileTypeTable
{
public:
    // The entry of the type ("file", "generic file", "#999999" for a type
    // the table does not know).
    static ZemvoFileType lookup(const QString &mimeType);
};
