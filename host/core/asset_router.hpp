// Answers a request of the web view for the private origin from the embedded assets.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/assets.hpp"

namespace nimbra {

struct AssetResponse {
  int status;
  std::string_view media_type;
  std::string body;
};

// The path of a request URL, with or without its query and fragment. The page answers
// "" and "/", and every path that names no asset, however deep: there is one document.
// A status 500 in text/plain carries the reason when the asset cannot be produced.
AssetResponse serve_asset(std::string_view request_path, std::span<const Asset> assets);

// text/html, text/css, text/javascript or image/svg+xml by the path's extension;
// application/octet-stream for anything else.
std::string_view media_type_for(std::string_view path) noexcept;

}  // namespace nimbra
