// What the build embeds in the executable. The definitions are generated into the build
// tree by the tools in tools/; nothing here is read from disk at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/assets.hpp"

namespace nimbra::embedded {

// The page and its companions from src/, Brotli-compressed.
std::span<const Asset> page_assets();

// The bridge's two scripts from host/bridge/, NUL-terminated: one for the page's own
// world, one for the isolated world that holds the host's message handler.
const char* bridge_page_script();
const char* bridge_world_script();
// WebView2's single bridge script (host/bridge/webview2.js), NUL-terminated.
const char* bridge_webview2_script();

// The 16 x 16 window icon as straight RGBA rows, with static storage duration (the
// toolkit keeps pointing at these pixels).
inline constexpr int kWindowIconSize = 16;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;
std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba();

}  // namespace nimbra::embedded
