/*
 * Finds web addresses with one case-insensitive pattern, trims each match from its end and keeps
 * it if the list does not hold it yet.
 */
#include "MessageUrls.h"

#include <QRegularExpression>

QStringList extractMessageUrls(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"((?:https?://|www\.)[^\s<>"']+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QString trailing = QStringLiteral(".,;:!?)");
    QStringList urls;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        QString url = it.next().captured(0);
        while (!url.isEmpty() && trailing.contains(url.back()))
            url.chop(1);
        if (!url.isEmpty() && !urls.contains(url))
            urls.append(url);
    }
    return urls;
}
