#include "https_client/Method.h"

namespace https_client {

std::string_view methodText(Method method)
{
    switch (method) {
    case Method::Post: return "POST";
    case Method::Get: return "GET";
    case Method::Head: return "HEAD";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Patch: return "PATCH";
    }
    return "GET";
}

} // namespace https_client
