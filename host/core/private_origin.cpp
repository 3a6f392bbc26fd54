/*
 * Builds URIs on the private origin and checks whether a URI lies on it. The check compares scheme
 * and host ignoring ASCII case, and requires nothing, or a path, query or fragment, right after
 * the host.
 */
#include "core/private_origin.hpp"

#include <algorithm>

namespace nimbra {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string origin_uri(const PrivateOrigin& origin, std::string_view path) {
  std::string uri;
  uri.append(origin.scheme).append("://").append(origin.host).append(path);
  return uri;
}

bool is_private_origin(std::string_view uri, const PrivateOrigin& origin) noexcept {
  const std::size_t scheme_end = origin.scheme.size();
  const std::size_t host_begin = scheme_end + 3;
  const std::size_t host_end = host_begin + origin.host.size();
  if (uri.size() < host_end) return false;
  if (!equal_ignoring_case(uri.substr(0, scheme_end), origin.scheme)) return false;
  if (uri.substr(scheme_end, 3) != "://") return false;
  if (!equal_ignoring_case(uri.substr(host_begin, origin.host.size()), origin.host)) return false;
  return uri.size() == host_end || uri[host_end] == '/' || uri[host_end] == '?' || uri[host_end] == '#';
}

}  // namespace nimbra
