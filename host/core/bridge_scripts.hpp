// The bridge's two scripts as the web view gets them: the embedded templates with the
// channel's limits and a per-run key filled in.
#pragma once

#include <string>
#include <string_view>

#include "core/config.hpp"

namespace nimbra {

// What the templates hold in place of the values.
inline constexpr std::string_view kMaxMessageBytesSlot = "__NIMBRA_MAX_MESSAGE_BYTES__";
inline constexpr std::string_view kCallTimeoutSlot = "__NIMBRA_CALL_TIMEOUT_MS__";
inline constexpr std::string_view kBridgeKeySlot = "__NIMBRA_BRIDGE_KEY__";

// 32 hexadecimal digits from the system's random source. The two scripts prove
// themselves to each other with it; the page's own script never sees it.
std::string make_bridge_key();

// `script` with every slot replaced by its value.
std::string fill_bridge_script(std::string_view script, const BridgeConfig& config, std::string_view key);

}  // namespace nimbra
