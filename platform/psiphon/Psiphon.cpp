// The C interface over PsiphonTunnel.
#include "psiphon.h"

#include "PsiphonTunnel.h"

#include <QJsonDocument>

#include <mutex>

namespace {
// Passes C calls to the process's single PsiphonTunnel and returns its JSON answers as text, held
// in one global buffer.
std::mutex g_answerLock;
QByteArray g_answer;

// The pointer is good only until the next answer replaces the buffer, so callers copy the text
// before starting again.
const char *keep(const QJsonObject &answer)
{
    std::lock_guard<std::mutex> guard(g_answerLock);
    g_answer = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    return g_answer.constData();
}
} // namespace

extern "C" {

const char *PsiphonTunnelStart(const char *configuration, const char *, const struct PsiphonParameters *parameters)
{
    // The size must match exactly, which refuses callers built with another layout. The time-out
    // is itself a pointer, checked before it is read.
    if (!configuration || !parameters || parameters->size != sizeof(PsiphonParameters)
        || !parameters->establishTimeoutSeconds || !parameters->proxyUsername || !parameters->proxyPassword) {
        return keep(QJsonObject{{"Code", int(PsiphonTunnel::BadParameters)},
                                {"Error", QStringLiteral("invalid tunnel parameters")}});
    }
    return keep(PsiphonTunnel::instance().start(QByteArray(configuration), *parameters->establishTimeoutSeconds,
                                                parameters->proxyUsername, parameters->proxyPassword));
}

void PsiphonTunnelStop(void) { PsiphonTunnel::instance().stop(); }

} // extern "C"
