/*
 * Maps a MIME type to a three-string description: a short type name, a readable label and a hex
 * colour. The lookup normalises its input and searches one constant in-memory hash, so an unknown
 * type yields a generic entry rather than an error.
 */
#include "ZemvoFileTypeTable.h"

#include <QHash>

namespace {

const QHash<QString, ZemvoFileType> &table()
{
    // Built on the first call and kept until the program ends; C++ guarantees that this
    // initialisation runs once even if threads race for it. Keys must be lower case without
    // surrounding blanks, because the lookup normalises its input to that form and an entry
    // spelled otherwise would never be found. The three strings are positional, so a new row must
    // keep their order.
    static const QHash<QString, ZemvoFileType> entries{
        {QStringLiteral("application/pdf"), {QStringLiteral("pdf"), QStringLiteral("PDF document"), QStringLiteral("#D93831")}},
        {QStringLiteral("application/zip"), {QStringLiteral("zip"), QStringLiteral("ZIP archive"), QStringLiteral("#8C6A3F")}},
        {QStringLiteral("application/msword"), {QStringLiteral("doc"), QStringLiteral("Word document"), QStringLiteral("#2B579A")}},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
         {QStringLiteral("docx"), QStringLiteral("Word document"), QStringLiteral("#2B579A")}},
        {QStringLiteral("application/vnd.ms-excel"), {QStringLiteral("xls"), QStringLiteral("Excel spreadsheet"), QStringLiteral("#217346")}},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
         {QStringLiteral("xlsx"), QStringLiteral("Excel spreadsheet"), QStringLiteral("#217346")}},
        {QStringLiteral("application/vnd.ms-powerpoint"), {QStringLiteral("ppt"), QStringLiteral("PowerPoint presentation"), QStringLiteral("#D24726")}},
        {QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
         {QStringLiteral("pptx"), QStringLiteral("PowerPoint presentation"), QStringLiteral("#D24726")}},
        {QStringLiteral("text/plain"), {QStringLiteral("txt"), QStringLiteral("plain text"), QStringLiteral("#5A6B7B")}},
        {QStringLiteral("text/csv"), {QStringLiteral("csv"), QStringLiteral("comma-separated values"), QStringLiteral("#217346")}},
        {QStringLiteral("image/png"), {QStringLiteral("png"), QStringLiteral("PNG image"), QStringLiteral("#3C8DBC")}},
        {QStringLiteral("image/jpeg"), {QStringLiteral("jpg"), QStringLiteral("JPEG image"), QStringLiteral("#3C8DBC")}},
        {QStringLiteral("image/gif"), {QStringLiteral("gif"), QStringLiteral("GIF image"), QStringLiteral("#3C8DBC")}},
        {QStringLiteral("audio/mpeg"), {QStringLiteral("mp3"), QStringLiteral("MP3 audio"), QStringLiteral("#8E44AD")}},
        {QStringLiteral("audio/ogg"), {QStringLiteral("ogg"), QStringLiteral("Ogg audio"), QStringLiteral("#8E44AD")}},
        {QStringLiteral("video/mp4"), {QStringLiteral("mp4"), QStringLiteral("MP4 video"), QStringLiteral("#C0392B")}},
    };
    return entries;
}

} // namespace

// Returns a copy of the entry, so callers can change theirs without touching the shared table.
ZemvoFileType ZemvoFileTypeTable::lookup(const QString &mimeType)
{
    // " Image/PNG " becomes "image/png" and finds "png", "PNG image", "#3C8DBC". The whole
    // remaining string must equal a key; there is no prefix or wildcard match.
    const auto it = table().constFind(mimeType.trimmed().toLower());
    if (it != table().constEnd())
        return it.value();
    // Reached for an empty string too, since no key is empty.
    return {QStringLiteral("file"), QStringLiteral("generic file"), QStringLiteral("#999999")};
}
