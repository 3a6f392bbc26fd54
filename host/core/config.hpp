// The application's configuration, fixed at build time. Only what differs from the
// toolkit's defaults is here; every other window and web-view setting stays the default.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/commands.hpp"
#include "generated/app_info.hpp"

namespace nimbra {

struct WindowConfig {
  std::string_view label;  // how the host refers to the window (its X11 role)
  std::string_view title;
  int width;   // inner size in logical pixels; the toolkit applies the display's scale
  int height;
};

// The origin the page is served from, an origin of the host's own: scheme://host.
struct PrivateOrigin {
  std::string_view scheme;
  std::string_view host;
};

// The page's side of the command channel (host/bridge/page.js) enforces these.
struct BridgeConfig {
  std::size_t max_message_bytes;      // a larger message never leaves the page
  std::chrono::milliseconds call_timeout;  // a call still unanswered after this fails
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // reverse-domain name: program class and profile folder
  std::string_view company;
  WindowConfig main_window;
  PrivateOrigin origin;
  std::string_view start_path;  // the asset the window opens
  BridgeConfig bridge;
  // The weather data service behind reports by station code (core/station_reports.hpp):
  // the only host the application itself talks to. Fixed here; only a test build
  // (NIMBRA_LOOPBACK_WEATHER) replaces it with a loopback server.
  std::string_view weather_service;
  // The page's background at start (its dark theme's --bg-color), 0xRRGGBB: what the
  // window and the web view show before the page has drawn, so that it never flashes white.
  std::uint32_t page_background;
  // From the window's opening to the page's first load: a start that takes longer has
  // failed (a web view whose creation never completes would leave an empty window).
  std::chrono::milliseconds start_time_limit;
  // How long the host answers a station from the service's last answer (core/station_cache.hpp);
  // only the test build shortens it, together with the page's refresh.
  std::chrono::milliseconds station_answer_reuse = kStationAnswerReuse;
};

// WebKitGTK serves a scheme of the host's own. WebView2 hands the host requests of
// any origin on the plain web scheme; a host name under .localhost never leaves the
// machine and is a secure context, so the clipboard works there as on Linux.
inline constexpr PrivateOrigin kWebKitOrigin{.scheme = "nimbra", .host = "app"};
inline constexpr PrivateOrigin kWebView2Origin{.scheme = "http", .host = "nimbra.localhost"};

inline constexpr AppConfig kAppConfig{
    .product_name = app_info::product_name,
    .version = app_info::version,
    .identifier = app_info::identifier,
    .company = app_info::company,
    .main_window = {.label = "main", .title = app_info::product_name, .width = 800, .height = 600},
#ifdef _WIN32
    .origin = kWebView2Origin,
#else
    .origin = kWebKitOrigin,
#endif
    .start_path = "/index.html",
    // The host refuses anything larger anyway; the page refuses it before copying it
    // across. Commands that wait on the network answer within about 10 s.
    .bridge = {.max_message_bytes = kMaxCommandMessageBytes, .call_timeout = std::chrono::seconds(30)},
    .weather_service = "https://aviationweather.gov",
    .page_background = 0x1a1b26,
    .start_time_limit = std::chrono::seconds(60),
};

}  // namespace nimbra
