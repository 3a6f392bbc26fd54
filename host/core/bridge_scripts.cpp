/*
 * Makes the per-run bridge key and fills the script templates. Each slot's text is replaced by the
 * message size limit, the call timeout in milliseconds, or the key.
 */
#include "core/bridge_scripts.hpp"

#include <array>
#include <random>
#include <utility>

namespace nimbra {

std::string make_bridge_key() {
  std::random_device source;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string key(32, '0');
  for (char& c : key) c = "0123456789abcdef"[digit(source)];
  return key;
}

std::string fill_bridge_script(std::string_view script, const BridgeConfig& config, std::string_view key) {
  const std::array<std::pair<std::string_view, std::string>, 3> values{{
      {kMaxMessageBytesSlot, std::to_string(config.max_message_bytes)},
      {kCallTimeoutSlot, std::to_string(config.call_timeout.count())},
      {kBridgeKeySlot, std::string(key)},
  }};
  std::string filled(script);
  for (const auto& [slot, value] : values) {
    // The next search starts after the inserted value, so inserted text is never scanned again.
    // For example, a 32-digit key placed at offset 10 makes the next search start at offset 42.
    for (auto at = filled.find(slot); at != std::string::npos; at = filled.find(slot, at + value.size())) {
      filled.replace(at, slot.size(), value);
    }
  }
  return filled;
}

}  // namespace nimbra
