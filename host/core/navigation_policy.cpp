/*
 * Decides each navigation of the web view: a same-window request stays only for the private
 * origin, and a new-window request is refused or, when the user clicked a well-formed web link,
 * handed to the default browser.
 */
#include "core/navigation_policy.hpp"

#include <algorithm>

#include "core/private_origin.hpp"

namespace nimbra {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) noexcept {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                    [&](char p, char t) { return p == lower(t); });
}

}  // namespace

bool is_web_link(std::string_view uri) noexcept {
  std::string_view rest;
  if (starts_with_ignoring_case(uri, "https://")) {
    rest = uri.substr(8);
  } else if (starts_with_ignoring_case(uri, "http://")) {
    rest = uri.substr(7);
  } else {
    return false;
  }
  const bool has_host = !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
  // A space, control byte or DEL anywhere in the URI refuses it.
  const bool has_control = std::any_of(uri.begin(), uri.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
  return has_host && !has_control;
}

NavigationVerdict judge_navigation(const NavigationRequest& request, const PrivateOrigin& origin) noexcept {
  if (request.opens_new_window) {
    return request.user_gesture && is_web_link(request.uri) ? NavigationVerdict::open_externally
                                                            : NavigationVerdict::refuse;
  }
  return is_private_origin(request.uri, origin) ? NavigationVerdict::allow : NavigationVerdict::refuse;
}

}  // namespace nimbra
