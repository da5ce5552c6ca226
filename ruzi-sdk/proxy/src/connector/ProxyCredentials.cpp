#include "connector/ProxyCredentials.h"

#include <openssl/crypto.h>

#include <cstdint>

namespace proxy::connector {
namespace {

bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            n |= std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

void wipe(std::string &text)
{
    OPENSSL_cleanse(text.data(), text.size());
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

ProxyCredentials::ProxyCredentials(std::string username, std::string password)
    : m_username(std::move(username)), m_password(std::move(password))
{
    std::string joined = m_username + ':' + m_password;
    m_basic = base64(joined);
    wipe(joined);
}

ProxyCredentials::~ProxyCredentials()
{
    wipe(m_username);
    wipe(m_password);
    wipe(m_basic);
}

bool ProxyCredentials::matches(std::string_view username, std::string_view password) const
{
    const bool user = sameText(username, m_username);
    const bool pass = sameText(password, m_password);
    return user && pass;
}

bool ProxyCredentials::matchesBasic(std::string_view value) const
{
    while (!value.empty() && isSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isSpace(value.back()))
        value.remove_suffix(1);
    constexpr std::string_view kScheme = "basic";
    if (value.size() <= kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if ((value[i] | 0x20) != kScheme[i])
            return false;
    std::string_view token = value.substr(kScheme.size());
    if (!isSpace(token.front()))
        return false;
    while (!token.empty() && isSpace(token.front()))
        token.remove_prefix(1);
    return sameText(token, m_basic);
}

} // namespace proxy::connector
