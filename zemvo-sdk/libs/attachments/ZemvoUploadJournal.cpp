/*
 * Keeps a database row for an upload that has not finished, so that a later run can pick it up
 * again. The three public methods hand a lambda to withDatabase(), which checks for a signed-in
 * user, takes the shared database mutex, makes sure the table exists and then runs the lambda. The
 * file entry goes through protobuf on its way in and out, in serialise() and parse().
 */
#include "ZemvoUploadJournal.h"

#include "MessageBody.pb.h"
#include "ZemvoDBAdapter.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcFileTransfer)

namespace {

const QString table = QStringLiteral("Zemvo_PendingUploads");

// Runs `work` on this thread's connection; a connection opened for it is
// closed again, as nothing would ask this thread to close it later.
template <typename Work>
bool withDatabase(Work work)
{
    if (!ZemvoDBAdapter::hasSealedKey()) // no one signed in
        return false;
    // Asked before getDatabase(), as afterwards a connection opened just now could not be told
    // from one the thread already had.
    const bool hadConnection = ZemvoDBAdapter::isOpen();
    bool ok = false;
    {
        // The inner block ends the lock and the QSqlDatabase handle before closeThreadDatabase()
        // runs below; Qt wants no handle or query left on a connection that is removed.
        QMutexLocker lock(&ZemvoDBAdapter::databaseMutex());
        QSqlDatabase db = ZemvoDBAdapter::getDatabase();
        if (db.isValid() && db.isOpen()) {
            QSqlQuery create(db);
            // The primary key on guid is what makes the INSERT OR REPLACE in save() replace a row
            // instead of adding a second one.
            ok = create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table
                             + QStringLiteral(" (guid TEXT PRIMARY KEY, convo TEXT, source TEXT, "
                                              "fileInfo BLOB, uploadId TEXT, parts TEXT)"));
            if (!ok)
                qCWarning(lcFileTransfer).noquote() << "UPLOAD JOURNAL:" << create.lastError().text();
            else
                ok = work(db);
        }
    }
    if (!hadConnection)
        ZemvoDBAdapter::closeThreadDatabase();
    return ok;
}

QByteArray serialise(const ZemvoCore::FileInfo &info)
{
    MessageBody_File file;
    writeFileMessageMetadata(info, &file);
    const std::string bytes = file.SerializeAsString();
    // The length is passed along because protobuf bytes may hold zeros, at which a plain C string
    // would end.
    return QByteArray(bytes.data(), int(bytes.size()));
}

bool parse(const QByteArray &bytes, ZemvoCore::FileInfo &info)
{
    MessageBody_File file;
    if (!file.ParseFromArray(bytes.constData(), bytes.size()))
        return false;
    readFileMessageMetadata(info, file);
    return true;
}

} // namespace

bool ZemvoUploadJournal::save(const ZemvoPendingUpload &upload)
{
    return withDatabase([&upload](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO ") + table
                      + QStringLiteral(" (guid, convo, source, fileInfo, uploadId, parts) VALUES (?, ?, ?, ?, ?, ?)"));
        query.addBindValue(upload.guid);
        query.addBindValue(upload.convo);
        query.addBindValue(upload.sourcePath);
        query.addBindValue(serialise(upload.info));
        query.addBindValue(upload.uploadId);
        // The order of the lines is the order of the parts. An empty list is stored as empty text,
        // which all() reads back as an empty list because it skips empty pieces.
        query.addBindValue(upload.etags.join(QLatin1Char('\n')));
        if (query.exec())
            return true;
        qCWarning(lcFileTransfer).noquote() << "UPLOAD JOURNAL:" << query.lastError().text();
        return false;
    });
}

void ZemvoUploadJournal::remove(const QString &guid)
{
    withDatabase([&guid](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE guid = ?"));
        query.addBindValue(guid);
        return query.exec();
    });
}

bool ZemvoUploadJournal::all(QList<ZemvoPendingUpload> *uploads)
{
    // Cleared before the store is tried, so a caller that gets false holds no entries of an
    // earlier call.
    uploads->clear();
    return withDatabase([uploads](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT guid, convo, source, fileInfo, uploadId, parts FROM ") + table))
            return false;
        while (query.next()) {
            ZemvoPendingUpload upload;
            upload.guid = query.value(0).toString();
            upload.convo = query.value(1).toString();
            upload.sourcePath = query.value(2).toString();
            if (!parse(query.value(3).toByteArray(), upload.info)) {
                qCWarning(lcFileTransfer) << "UPLOAD JOURNAL: An entry does not parse; it is left out.";
                // One unreadable entry does not hide the others: its row stays in the table and
                // the result is still true.
                continue;
            }
            upload.uploadId = query.value(4).toString();
            upload.etags = query.value(5).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            uploads->append(upload);
        }
        return true;
    });
}
