#include "JsonLineWriter.h"

#include <QJsonDocument>

#include <cerrno>
#include <unistd.h>

void JsonLineWriter::write(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the reader went away; nothing left to tell
        written += n;
    }
}

void JsonLineWriter::error(const QString &command, const QString &text)
{
    QJsonObject object{{"type", "error"}, {"error", text}};
    if (!command.isEmpty())
        object.insert("command", command);
    write(object);
}
