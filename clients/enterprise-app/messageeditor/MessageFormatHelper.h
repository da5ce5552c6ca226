#pragma once

// Puts the message highlighter on a message item's document and looks up
// the link or number at a document position, for the message view
// ("messageFormatHelper"). GUI thread.

#include <QObject>
#include <QString>

class QQuickTextDocument;

class MessageFormatHelper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void attachSyntaxHighlighter(QQuickTextDocument *document, const QString &linkColor,
                                             const QString &spellingErrorColor);
    // The link whose span holds pos past its first character; "" when none.
    Q_INVOKABLE QString linkAt(QQuickTextDocument *document, int pos) const;
    // The number whose span holds pos, its first digit included.
    Q_INVOKABLE QString numberAt(QQuickTextDocument *document, int pos) const;
};
