/*
 * Splits a multipart/form-data body into parts kept in m_parts, which a parse call first empties.
 * parse takes the boundary from the content type, walks the body from delimiter to delimiter and
 * hands the bytes in between to parsePart, which separates headers from content. Both read header
 * parameters through one helper, and part and names then answer from the stored list.
 */
#include "MultipartForm.h"

namespace {

// found tells an absent parameter from an empty one: filename="" gives an empty value with found
// set to true. name has to be lower case, because only the header's item is lowered for the
// comparison; the value keeps its case.
QByteArray parameter(const QByteArray &header, const QByteArray &name, bool *found)
{
    *found = false;
    for (QByteArray item : header.split(';')) {
        item = item.trimmed();
        if (!item.toLower().startsWith(name + '='))
            continue;
        QByteArray value = item.mid(name.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        *found = true;
        return value;
    }
    return QByteArray();
}

}

bool MultipartForm::parse(const QByteArray &contentType, const QByteArray &body)
{
    m_parts.clear();
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return false;
    bool found = false;
    const QByteArray boundary = parameter(contentType, "boundary", &found);
    if (!found || boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    int position = body.indexOf(delimiter);
    if (position < 0)
        return false;
    while (true) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            return true; // closing delimiter
        if (body.mid(position, 2) != "\r\n")
            return false;
        position += 2;
        const int next = body.indexOf("\r\n" + delimiter, position);
        if (next < 0)
            return false;
        FormPart part;
        if (!parsePart(body.mid(position, next - position), &part))
            return false;
        m_parts.append(part);
        // Skips just the CR LF, so position is on a delimiter again, which the top of the loop
        // steps over.
        position = next + 2;
    }
}

bool MultipartForm::parsePart(const QByteArray &raw, FormPart *part)
{
    const int end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    for (const QByteArray &line : raw.left(end).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        // The split at '\n' leaves a '\r' at the end of a line; trimming the value removes it.
        part->headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const QByteArray disposition = part->headers.value("content-disposition");
    if (!disposition.toLower().startsWith("form-data"))
        return false;
    bool found = false;
    part->name = parameter(disposition, "name", &found);
    if (!found)
        return false;
    part->fileName = parameter(disposition, "filename", &part->hasFileName);
    part->body = raw.mid(end + 4);
    return true;
}

const FormPart *MultipartForm::part(const QByteArray &name) const
{
    // The first of several parts with the same name wins. The pointer leads into m_parts, so it
    // does not outlast the next parse.
    for (const FormPart &p : m_parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

QList<QByteArray> MultipartForm::names() const
{
    QList<QByteArray> result;
    for (const FormPart &p : m_parts)
        result.append(p.name);
    return result;
}
