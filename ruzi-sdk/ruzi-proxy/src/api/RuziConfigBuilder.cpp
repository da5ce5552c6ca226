#include "ruzi_proxy/api/RuziConfigBuilder.h"

#include "urt/json/Base64.h"

namespace ruzi_proxy::api {

namespace {

// A team account's id carries two characters in front of the UUID; they are
// dropped whatever they are, but never in the middle of a character.
std::optional<RegistrationId> registrationIdOf(const std::string &id, bool team)
{
    std::string_view text = id;
    if (team) {
        if (text.size() < 2 || (text.size() > 2 && (static_cast<unsigned char>(text[2]) & 0xC0) == 0x80))
            return std::nullopt;
        text.remove_prefix(2);
    }
    auto uuid = urt::json::Uuid::parse(text);
    if (!uuid)
        return std::nullopt;
    return team ? RegistrationId::paired(*uuid) : RegistrationId::plain(*uuid);
}

} // namespace

const char *describeRuziConfigBuildError(RuziConfigBuildError error)
{
    switch (error) {
    case RuziConfigBuildError::InvalidClientId: return "client_id is not base64 of three bytes";
    case RuziConfigBuildError::InvalidId: return "id is not a UUID";
    case RuziConfigBuildError::NoPeers: return "the answer lists no edge";
    }
    return "unknown";
}

std::variant<RuziConfig, RuziConfigBuildError> buildRuziConfig(std::string privateKey,
                                                               RuziRegistrationResponse response)
{
    auto routing = urt::json::Base64::decode(response.config.client_id);
    if (!routing || routing->size() != 3)
        return RuziConfigBuildError::InvalidClientId;
    auto id = registrationIdOf(response.id, response.account.isTeam());
    if (!id)
        return RuziConfigBuildError::InvalidId;
    if (response.config.peers.empty())
        return RuziConfigBuildError::NoPeers;

    const RuziServer &edge = response.config.peers.front();
    RuziConfig config;
    RuziSecretConfig &secret = config.secret_config;
    secret.registration_id = *id;
    secret.api_token = response.token.value_or(urt::json::Uuid());
    secret.secret_key = std::move(privateKey);
    secret.public_key = response.key;

    RuziClientConfig &client = config.client_config;
    client.own_public_key = std::move(response.key);
    client.registration_id = *id;
    client.interface = response.config.interface.addresses;
    client.endpoint = RuziEndpoint{edge.endpoint.v4.address, edge.endpoint.v6.address};
    client.public_key = edge.public_key;
    client.routing_id = {(*routing)[0], (*routing)[1], (*routing)[2]};
    return config;
}

} // namespace ruzi_proxy::api
