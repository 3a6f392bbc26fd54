// Where the web view may go: the rule behind the toolkit's navigation decisions.
#pragma once

#include <string_view>

#include "core/config.hpp"

namespace nimbra {

enum class NavigationVerdict {
  allow,            // stay: a document of the private origin
  refuse,           // go nowhere
  open_externally,  // refuse here, but hand the link to the system's default browser
};

struct NavigationRequest {
  std::string_view uri;
  bool opens_new_window;  // a link with a target, window.open and the like
  bool user_gesture;      // started by a click or key press, not by script alone
};

// The window shows only the private origin and never opens a second window. A link to a
// web site that would open a new window, clicked by the user, goes to the default browser.
NavigationVerdict judge_navigation(const NavigationRequest& request, const PrivateOrigin& origin) noexcept;

// An absolute http or https URI with a host: the only kind handed to the system.
bool is_web_link(std::string_view uri) noexcept;

}  // namespace nimbra
