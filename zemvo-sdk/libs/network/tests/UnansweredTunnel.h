#pragma once

// A tunnel configuration the open-access layer takes, whose edge (a
// loopback port with no one behind it) never answers: a start with it
// waits for its tunnel until it is stopped or its time-out passes.

#include <ruzi_proxy/ruzi.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdlib>

namespace nettest {

inline QString unansweredTunnelConfiguration()
{
    char *pair = ruzi_generate_key_pair();
    const QJsonObject keys = QJsonDocument::fromJson(QByteArray(pair ? pair : "")).object();
    std::free(pair);
    const QString secret = keys.value("priv_key").toString(), own = keys.value("pub_key").toString();
    const QString registration = QStringLiteral("67e55044-10b1-426f-9247-bb680e5fe0c8");
    const QJsonObject client{{"own_public_key", own},
                             {"registration_id", registration},
                             {"interface", QJsonObject{{"v4", "10.78.0.2"}, {"v6", "fd01:5ca1:ab1e::2"}}},
                             {"endpoint", QJsonObject{{"v4", "127.0.0.1"}, {"v6", "::1"}}},
                             {"public_key", own},
                             {"routing_id", QJsonArray{0, 0, 0}}};
    const QJsonObject secrets{{"registration_id", registration},
                              {"api_token", "a3bb189e-8bf9-3888-9912-ace4e6543002"},
                              {"secret_key", secret},
                              {"public_key", own}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"secret_config", secrets}, {"client_config", client}}).toJson());
}

} // namespace nettest
