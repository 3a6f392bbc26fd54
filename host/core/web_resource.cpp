/*
 * Serves the private origin's assets to a web view that passes plain HTTP requests: it strips the
 * origin from a request URI, names the status and builds the header block.
 */
#include "core/web_resource.hpp"

#include "core/private_origin.hpp"

namespace nimbra {

std::optional<std::string_view> private_origin_path(std::string_view uri, const PrivateOrigin& origin) noexcept {
  if (!is_private_origin(uri, origin)) return std::nullopt;
  return uri.substr(origin.scheme.size() + 3 + origin.host.size());
}

std::string_view reason_phrase(int status) noexcept {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Statuses the router never answers get "Unknown".
      return "Unknown";
  }
}

std::string response_headers(const AssetResponse& response) {
  return "Content-Type: " + std::string(response.media_type);
}

}  // namespace nimbra
