#pragma once

#include <QImage>
#include <QString>

// Where message items put the decoded link-preview pictures that QML then
// shows under "image://filemessageimageserver/<id>": the file-message image
// provider implements it, and the front controller hands it to each
// message list model.
class LinkImageStore
{
public:
    virtual ~LinkImageStore() = default;
    virtual bool hasImage(const QString &id) const = 0;
    virtual void addImage(const QString &id, const QImage &image) = 0;
};
