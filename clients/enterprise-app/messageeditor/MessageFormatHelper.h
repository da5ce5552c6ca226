#pragma once

// Puts the message highlighter on a message item's document, looks up the
// link or number at a document position, and gives a message text in the
// form a bubble's document handler renders, for the message view
// ("messageFormatHelper"). GUI thread.

#include "DString.h"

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
    // The first piece a message row shows of the text (as the message
    // list cuts long texts), with emoji and its markup scanned.
    Q_INVOKABLE DString messageSource(const QString &text) const;
};
