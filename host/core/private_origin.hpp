// URIs of the private origin, the only place the web view may show.
#pragma once

#include <string>
#include <string_view>

#include "core/config.hpp"

namespace nimbra {

// "nimbra://app" + path.
std::string origin_uri(const PrivateOrigin& origin, std::string_view path);

// True only for scheme://host exactly, followed by nothing or a path, query or fragment:
// no user information, no port and no longer host name that merely begins the same way.
bool is_private_origin(std::string_view uri, const PrivateOrigin& origin) noexcept;

}  // namespace nimbra
