#pragma once

#include <QObject>
#include <QTextObjectInterface>

// The layout handler of the message entry's mention format: a mention is
// ordinary text that carries its user in its format, so the handler takes
// no room of its own and draws nothing.
class MentionTextObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};
