// What a web view that hands over plain HTTP requests (WebView2) needs around the asset
// router: which requests are the private origin's, and the status line and headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/asset_router.hpp"
#include "core/config.hpp"

namespace nimbra {

// The path, query and fragment of a URI of the private origin ("" for the bare origin);
// nothing for any other URI.
std::optional<std::string_view> private_origin_path(std::string_view uri, const PrivateOrigin& origin) noexcept;

// "OK", "Internal Server Error", ...: the reason phrase of the statuses the router answers.
std::string_view reason_phrase(int status) noexcept;

// The response's header block, one "Name: value" per line, lines apart by CR LF. Only the
// content type: no content security policy, no caching rules.
std::string response_headers(const AssetResponse& response);

}  // namespace nimbra
