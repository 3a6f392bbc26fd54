/*
 * Tests how the host fills the slot markers in the embedded bridge scripts. fill_bridge_script
 * replaces the size-limit, timeout and key slots using a BridgeConfig and a key from
 * make_bridge_key. The checks cover the three embedded scripts, repeated slots, and a value that
 * itself contains a slot name. They also cover the length, alphabet and spread of generated keys.
 */
#include "core/bridge_scripts.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/embedded.hpp"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Distinctive numbers make the filled values easy to find by text: 1234 as '= 1234;' and the 5678
// ms timeout as its millisecond count, '= 5678;'.
constexpr BridgeConfig kConfig{.max_message_bytes = 1234, .call_timeout = 5678ms};

TEST(BridgeScripts, EverySlotOfBothScriptsIsFilled) {
  const std::string key = make_bridge_key();
  struct Script {
    const char* name;
    std::string text;
    bool has_timeout;
    bool has_key;
  };
  // WebView2's single script runs in the page's world: it has no second world to prove
  // itself to, so no key.
  for (const Script& script : {Script{"page", embedded::bridge_page_script(), true, true},
                               Script{"world", embedded::bridge_world_script(), false, true},
                               Script{"webview2", embedded::bridge_webview2_script(), true, false}}) {
    SCOPED_TRACE(script.name);
    ASSERT_NE(script.text.find(kMaxMessageBytesSlot), std::string::npos);
    // Only scripts that expect a key may carry the key slot; the WebView2 script must not.
    ASSERT_EQ(script.text.find(kBridgeKeySlot) != std::string::npos, script.has_key);
    const std::string filled = fill_bridge_script(script.text, kConfig, key);
    // Any token still matching the slot pattern after filling would reach the page unreplaced.
    EXPECT_FALSE(std::regex_search(filled, std::regex("__NIMBRA_[A-Z_]+__"))) << "a slot the host does not know";
    EXPECT_NE(filled.find("= 1234;"), std::string::npos);
    // The key goes in as a single-quoted string literal.
    EXPECT_EQ(filled.find("'" + key + "'") != std::string::npos, script.has_key);
    // Only the page and WebView2 scripts have a timeout slot, so only they gain '= 5678;'.
    EXPECT_EQ(filled.find("= 5678;") != std::string::npos, script.has_timeout);
  }
}

TEST(BridgeScripts, RepeatedSlotsAndValuesHoldingSlotNamesAreFilledOnce) {
  const std::string filled =
      fill_bridge_script("a __NIMBRA_BRIDGE_KEY__ b __NIMBRA_BRIDGE_KEY__ c", kConfig, "__NIMBRA_BRIDGE_KEY__x");
  EXPECT_EQ(filled, "a __NIMBRA_BRIDGE_KEY__x b __NIMBRA_BRIDGE_KEY__x c");
}

TEST(BridgeScripts, KeysAreLongRandomHex) {
  std::set<std::string> keys;
  for (int i = 0; i < 100; ++i) {
    const std::string key = make_bridge_key();
    // 32 lowercase hex characters, which is 128 bits per key.
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  // With 128 bits per key, any repeat among 100 draws would mean the keys are not random.
  EXPECT_EQ(keys.size(), 100u);
}

}  // namespace
}  // namespace nimbra
