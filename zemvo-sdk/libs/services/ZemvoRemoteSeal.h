#pragma once

#include <QByteArray>

// Values the account keeps on the server for its own devices (contact and
// conversation backups): sealed under the remote storage key, which every
// device of the account derives from the root keys, so another or a reset
// installation of the user opens them and the server never can. Empty
// results when there is no active session or the value does not open.
namespace ZemvoRemoteSeal {

QByteArray seal(const QByteArray &plain);
QByteArray open(const QByteArray &sealed);

} // namespace ZemvoRemoteSeal
