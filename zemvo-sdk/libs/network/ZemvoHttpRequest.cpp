/*
 * Builds the parts of a form-data body and notes their names in order. Text and bytes are held in
 * memory, while a file is read from an open device when the body is sent. One file that cannot be
 * added marks the whole request incomplete, and nothing sets it back.
 */
#include "ZemvoHttpRequest.h"

#include "ZemvoNetworkLog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpPart>

namespace {
QByteArray quoted(const QString &name)
{
    return '"' + name.toLocal8Bit() + '"';
}
}

ZemvoHttpRequest::ZemvoHttpRequest()
    : QHttpMultiPart(QHttpMultiPart::FormDataType)
{
}

void ZemvoHttpRequest::addFormTextPart(const QString &name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=") + quoted(name));
    part.setBody(value.toLocal8Bit());
    append(part);
    m_partNames.append(name);
}

void ZemvoHttpRequest::addFormBinaryPart(const QString &name, const QByteArray &bytes)
{
    QHttpPart part;
    // The part is presented as a file with a fixed name, although its bytes come from memory.
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=") + quoted(name) + "; filename=\"null\"");
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setRawHeader("Content-Transfer-Encoding", "binary");
    part.setBody(bytes);
    append(part);
    m_partNames.append(name);
}

bool ZemvoHttpRequest::addFormFilePart(const QString &name, const QString &path)
{
    if (!QFileInfo::exists(path)) {
        qCDebug(lcNetwork, "HTTP MULTI-PART FILE INFO: file does not exist for setBodyDevice().");
        m_complete = false;
        return false;
    }
    // The request is the file's parent, so the file stays alive as long as the body that reads
    // from it.
    auto *file = new QFile(path, this);
    if (!file->open(QIODevice::ReadOnly)) {
        qCDebug(lcNetwork, "HTTP MULTI-PART FILE INFO: could not open filename for setBodyDevice().");
        // Deleted at once, since no part refers to it yet.
        delete file;
        m_complete = false;
        return false;
    }
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=") + quoted(name) + "; filename=" + quoted(QFileInfo(path).fileName()));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setRawHeader("Content-Transfer-Encoding", "binary");
    // The part does not take the device over and reads it only during the upload, so the file must
    // stay open after this method returns.
    part.setBodyDevice(file);
    append(part);
    m_partNames.append(name);
    return true;
}
