// The exact request text, and the refusal of anything that would change the
// shape of the request.
#include "https_client/Client.h"
#include "https_client/Request.h"
#include "https_client/RequestEncoder.h"

#include <gtest/gtest.h>

using namespace https_client;

namespace {

std::string encoded(const Request &request, std::string_view body = {})
{
    auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(body.data()), body.size());
    urt::Result<std::vector<std::uint8_t>> out = encode_request(request, bytes);
    if (!out)
        return "error: " + out.error().message();
    return std::string(out->begin(), out->end());
}

TEST(EncodeRequest, GetWithoutBodyHasNoLengthLine)
{
    Client client("doh.example");
    client.setUserAgent("Vodo Dozuv AVI");
    Request request = client.request(Method::Get, "/dns-query?name=a.test&type=A");
    request.header("accept", "application/dns-json");
    EXPECT_EQ(encoded(request), "GET /dns-query?name=a.test&type=A HTTP/1.1\r\n"
                                "Host: doh.example\r\n"
                                "User-Agent: Vodo Dozuv AVI\r\n"
                                "accept: application/dns-json\r\n"
                                "\r\n");
}

TEST(EncodeRequest, BodyLengthAndHeadersInFirstAddedOrder)
{
    Client client("api.example");
    Request request = client.request(Method::Put, "/v0/reg/abc");
    request.header("Content-Type", "application/json").header("X-One", "1").header("content-type", "text/plain");
    EXPECT_EQ(encoded(request, "{}"), "PUT /v0/reg/abc HTTP/1.1\r\n"
                                      "Host: api.example\r\n"
                                      "Content-Length: 2\r\n"
                                      "content-type: application/json\r\n"
                                      "content-type: text/plain\r\n"
                                      "x-one: 1\r\n"
                                      "\r\n{}");
}

TEST(EncodeRequest, EveryMethodText)
{
    Client client("h.example");
    const std::pair<Method, const char *> cases[] = {{Method::Post, "POST"}, {Method::Get, "GET"},
                                                     {Method::Head, "HEAD"}, {Method::Put, "PUT"},
                                                     {Method::Delete, "DELETE"}, {Method::Patch, "PATCH"}};
    for (auto [method, text] : cases)
        EXPECT_EQ(encoded(client.request(method, "/")).substr(0, std::string(text).size() + 3),
                  std::string(text) + " / ")
            << text;
}

struct Refusal {
    const char *name;
    std::string path;
    const char *headerName;
    const char *headerValue;
    const char *userAgent;
    const char *expected;
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, InvalidDataAndNoBytes)
{
    const Refusal &c = GetParam();
    Client client("h.example");
    if (c.userAgent)
        client.setUserAgent(c.userAgent);
    Request request = client.request(Method::Get, c.path);
    if (c.headerName)
        request.header(c.headerName, c.headerValue);
    urt::Result<std::vector<std::uint8_t>> out = encode_request(request, {});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind(), urt::IoError::Kind::InvalidData);
    EXPECT_EQ(out.error().message(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EncodeRequest, Refused,
    testing::Values(
        Refusal{"CrLfInPath", "/v0/reg/id\r\nX-Injected: 1", nullptr, nullptr, nullptr, "invalid path in HTTP request"},
        Refusal{"SpaceInPath", "/a b", nullptr, nullptr, nullptr, "invalid path in HTTP request"},
        Refusal{"NulInPath", std::string("/a\0b", 4), nullptr, nullptr, nullptr, "invalid path in HTTP request"},
        Refusal{"EmptyPath", "", nullptr, nullptr, nullptr, "invalid path in HTTP request"},
        Refusal{"LineFeedInValue", "/", "accept", "a\nb", nullptr, "invalid value of header accept in HTTP request"},
        Refusal{"DelInValue", "/", "accept", "a\x7f", nullptr, "invalid value of header accept in HTTP request"},
        Refusal{"ColonInName", "/", "a:b", "v", nullptr, "invalid header name in HTTP request"},
        Refusal{"EmptyName", "/", "", "v", nullptr, "invalid header name in HTTP request"},
        Refusal{"CrInUserAgent", "/", nullptr, nullptr, "agent\r", "invalid user agent in HTTP request"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(EncodeRequest, TabAndHighBytesStayInValues)
{
    Client client("h.example");
    Request request = client.request(Method::Get, "/");
    request.header("x", "a\tb \xc3\xa9");
    EXPECT_EQ(encoded(request), "GET / HTTP/1.1\r\nHost: h.example\r\nx: a\tb \xc3\xa9\r\n\r\n");
}

} // namespace
