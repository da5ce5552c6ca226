#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

// A multipart/form-data body split into its parts.
struct FormPart {
    QByteArray name;
    QByteArray fileName;
    bool hasFileName = false;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

class MultipartForm
{
public:
    // False for a content type without a boundary or a body that does not
    // follow it.
    bool parse(const QByteArray &contentType, const QByteArray &body);
    const QList<FormPart> &parts() const { return m_parts; }
    const FormPart *part(const QByteArray &name) const;
    QList<QByteArray> names() const;

private:
    static bool parsePart(const QByteArray &raw, FormPart *part);
    QList<FormPart> m_parts;
};
