#pragma once

#include <QByteArray>
#include <QString>

namespace google::protobuf {
class MessageLite;
}

// What a backup seals besides its content, so that whoever stores it (the
// server, or the relay of a device link) can neither hand one kind out as
// another, nor one account's as another's, nor an older one as the newest:
//
//   byte 0       format version (1); a serialised protobuf message never
//                starts with 0x00..0x07 (field number 0 does not exist), so
//                backups written before the envelope are told apart by it
//   byte 1       kind (1 contacts, 2 conversations, 3 device)
//   bytes 2..9   creation, big-endian signed 64 bits: the application
//                clock's seconds times 1000, raised by one above the last
//                backup of its kind this process made
//   bytes 10..11 length n of the account's server ID hash, big-endian
//   n bytes      the server ID hash (Latin-1 hex)
//   the rest     the content
//
// The whole of it is sealed (AES-256-GCM), so none of it can be changed.
namespace ZemvoBackupEnvelope {

enum class Kind : quint8 { Contacts = 1, Conversations = 2, Device = 3 };

constexpr quint8 formatVersion = 1;

QByteArray wrap(Kind kind, const QString &account, qint64 created, const QByteArray &content);

struct Opened {
    bool ok = false;
    bool legacy = false; // written before the envelope: no kind, account or time to check
    qint64 created = 0;  // 0 for a legacy backup
    QByteArray content;
    QString error;       // why it was refused, for the user and the log
};

// Opens what the seal gave back. Refuses another kind, another account, an
// unknown format, and one created before newestRestored; a legacy backup
// only while no enveloped backup of the kind was restored (newestRestored 0).
Opened unwrap(const QByteArray &plain, Kind kind, const QString &account, qint64 newestRestored);

// Opens a remote backup of the kind for the signed-in account: the seal,
// the envelope, then the message parsed from its content (cleared when
// refused). `created` and `error` are set as by unwrap; the plain bytes are
// wiped. `logLabel` starts the warning of a refusal.
Opened openSealed(const QByteArray &sealed, Kind kind, qint64 newestRestored, google::protobuf::MessageLite *message,
                  const char *logLabel);

// The creation value of a new backup of the kind: strictly above the last
// one this process made, so two backups within one second keep their order.
qint64 nextCreated(Kind kind, qint64 clockSeconds);

// The account the remote backups are bound to: the signed-in user's server
// ID hash (empty when there is none).
QString signedInAccount();

} // namespace ZemvoBackupEnvelope
