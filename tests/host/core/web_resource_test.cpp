/*
 * Checks the pieces that serve the app's files from a private origin. private_origin_path gives
 * the path only for URIs exactly on the origin: scheme and host match without regard to case, and
 * other schemes, longer hosts, ports and user info are rejected. The tests also check the status
 * text and headers the router answers with, and that each web engine gets its own origin URI. They
 * check that kAppConfig uses the origin that matches the platform it is built for.
 */
#include "core/web_resource.hpp"

#include <gtest/gtest.h>

#include <array>

#include "core/private_origin.hpp"

namespace nimbra {
namespace {

TEST(WebResource, PathOfPrivateOriginUrisOnly) {
  struct Case {
    std::string_view uri;
    // nullopt means the URI is not on the origin. An empty string is a match with no path, as for
    // the bare host.
    std::optional<std::string_view> path;
  };
  const std::array<Case, 10> cases{{
      {"http://nimbra.localhost/index.html", "/index.html"},
      {"http://nimbra.localhost/", "/"},
      {"http://nimbra.localhost", ""},
      {"http://nimbra.localhost/a/b?x=1#y", "/a/b?x=1#y"},
      {"HTTP://Nimbra.LocalHost/styles.css", "/styles.css"},
      {"https://nimbra.localhost/index.html", std::nullopt},
      {"http://nimbra.localhost.example.com/", std::nullopt},
      {"http://nimbra.localhost:8080/", std::nullopt},
      {"http://evil.localhost/", std::nullopt},
      {"http://user@nimbra.localhost/", std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // The WebView2 origin is passed explicitly, so this table gives the same results on every
    // platform.
    EXPECT_EQ(private_origin_path(c.uri, kWebView2Origin), c.path);
  }
}

TEST(WebResource, StatusLineAndHeadersOfTheRoutersAnswers) {
  EXPECT_EQ(reason_phrase(200), "OK");
  EXPECT_EQ(reason_phrase(500), "Internal Server Error");
  EXPECT_EQ(response_headers({200, "text/html", "<p>"}), "Content-Type: text/html");
  const std::string headers = response_headers({500, "text/plain", "cannot decompress"});
  EXPECT_EQ(headers, "Content-Type: text/plain");
  // Neither a success nor an error answer gets a Content-Security-Policy header from
  // response_headers.
  EXPECT_EQ(headers.find("Content-Security-Policy"), std::string::npos);
}

TEST(WebResource, EachWebViewServesItsOwnOrigin) {
  EXPECT_EQ(origin_uri(kWebView2Origin, "/"), "http://nimbra.localhost/");
  EXPECT_EQ(origin_uri(kWebKitOrigin, "/"), "nimbra://app/");
#ifdef _WIN32
  // Windows builds use the WebView2 origin, and every other build uses the WebKit origin.
  const PrivateOrigin expected = kWebView2Origin;
#else
  const PrivateOrigin expected = kWebKitOrigin;
#endif
  EXPECT_EQ(kAppConfig.origin.scheme, expected.scheme);
  EXPECT_EQ(kAppConfig.origin.host, expected.host);
}

}  // namespace
}  // namespace nimbra
