/*
 * Checks judge_navigation against tables of URIs and one private origin. In the same window, only
 * the exact scheme and host are allowed, with any path, query or letter case. A new window gives
 * open_externally only for a well-formed http or https link that came with a user gesture. Each
 * row feeds uri, new_window and gesture to the call in that order, and SCOPED_TRACE labels any
 * failure with the row's URI.
 */
#include "core/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <array>

#include "core/private_origin.hpp"

namespace nimbra {
namespace {

// Every case is judged against this origin and the rows spell it out literally, so a new scheme or
// host here means rewriting the tables.
constexpr PrivateOrigin kOrigin{.scheme = "nimbra", .host = "app"};

// One table row; the field order matches the brace rows, so new_window comes before gesture.
struct Case {
  std::string_view uri;
  bool new_window;
  bool gesture;
  NavigationVerdict verdict;
};

TEST(NavigationPolicy, TheWindowStaysOnThePrivateOrigin) {
  using enum NavigationVerdict;
  // The 22 must match the row count; a row added without raising it does not compile.
  const std::array<Case, 22> cases{{
      {"nimbra://app/index.html", false, false, allow},
      {"nimbra://app/index.html?x=1#top", false, true, allow},
      {"nimbra://app", false, false, allow},
      {"nimbra://app/", false, false, allow},
      {"nimbra://app?q", false, false, allow},
      {"NIMBRA://APP/index.html", false, false, allow},
      // Look-alikes of the private origin.
      {"nimbra://app.example.com/", false, false, refuse},
      {"nimbra://app:8080/", false, false, refuse},
      {"nimbra://app@evil/", false, false, refuse},
      {"nimbra://user@app/", false, false, refuse},
      {"nimbra://ap/", false, false, refuse},
      {"nimbraa://app/", false, false, refuse},
      {"nimbra:app/index.html", false, false, refuse},
      {"nimbra:/", false, false, refuse},
      // Everything else, clicked or not.
      {"https://example.com/", false, true, refuse},
      {"http://example.com/", false, false, refuse},
      {"about:blank", false, false, refuse},
      {"file:///etc/passwd", false, true, refuse},
      {"data:text/html,<p>x</p>", false, false, refuse},
      {"javascript:alert(1)", false, true, refuse},
      {"blob:nimbra://app/1234", false, false, refuse},
      {"", false, false, refuse},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(judge_navigation({c.uri, c.new_window, c.gesture}, kOrigin), c.verdict);
  }
}

TEST(NavigationPolicy, OnlyClickedWebLinksLeaveForTheBrowser) {
  using enum NavigationVerdict;
  // With new_window set, malformed authorities, a space or line break inside the URI, and every
  // scheme but http and https (the private one included) are refused even when clicked.
  const std::array<Case, 16> cases{{
      {"https://example.com/", true, true, open_externally},
      {"http://example.com/page?q=1#f", true, true, open_externally},
      {"HTTPS://Example.COM/", true, true, open_externally},
      // Script alone may not open anything.
      {"https://example.com/", true, false, refuse},
      // No second window of our own, and no other scheme handed to the system.
      {"nimbra://app/index.html", true, true, refuse},
      {"file:///etc/passwd", true, true, refuse},
      {"javascript:alert(1)", true, true, refuse},
      {"mailto:someone@example.com", true, true, refuse},
      {"ftp://example.com/", true, true, refuse},
      {"about:blank", true, true, refuse},
      {"https:example.com", true, true, refuse},
      {"https:///path-only", true, true, refuse},
      {"https://", true, true, refuse},
      {"https://exa mple.com/", true, true, refuse},
      {"https://example.com/\n--option", true, true, refuse},
      {"", true, true, refuse},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(judge_navigation({c.uri, c.new_window, c.gesture}, kOrigin), c.verdict);
  }
}

TEST(PrivateOrigin, StartUriIsThePageOnTheOrigin) {
  EXPECT_EQ(origin_uri(kOrigin, "/index.html"), "nimbra://app/index.html");
  // Ties the shipped configuration to the check: the start URI built from kAppConfig must itself
  // count as the private origin.
  EXPECT_TRUE(is_private_origin(origin_uri(kAppConfig.origin, kAppConfig.start_path), kAppConfig.origin));
}

}  // namespace
}  // namespace nimbra
