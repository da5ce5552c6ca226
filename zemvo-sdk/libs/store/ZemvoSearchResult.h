#pragma once

#include <QObject>

// Base of directory search result entries; the directory search derives its
// entries from it and hands maps of them to the user list's searchItems.
class ZemvoSearchResult : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
