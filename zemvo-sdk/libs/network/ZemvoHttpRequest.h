#pragma once

#include <QByteArray>
#include <QHttpMultiPart>
#include <QString>
#include <QUrl>

// The body a request context builds: a form-data multipart body, or the JSON
// body or GET it stands for. Created without a parent; once posted, the
// reply becomes its parent.
class ZemvoHttpRequest : public QHttpMultiPart
{
    Q_OBJECT
public:
    enum BodyKind { Multipart = 0, Json = 1, Get = 2 };

    ZemvoHttpRequest();

    // Each appends one part, in call order.
    void addFormTextPart(const QString &name, const QString &value);
    void addFormBinaryPart(const QString &name, const QByteArray &bytes);
    // Streams the file from disk. False, with nothing appended, when the file
    // does not exist or cannot be opened: a part without its file must not
    // reach the server as if it were complete.
    bool addFormFilePart(const QString &name, const QString &path);

    // Names of the parts appended, in order.
    QStringList partNames() const { return m_partNames; }
    // False once a part could not be appended; the request must not be sent.
    bool isComplete() const { return m_complete; }

    QUrl url;
    int bodyKind = Multipart;
    QByteArray jsonBody;

private:
    QStringList m_partNames;
    bool m_complete = true;
};
