/*
 * Tests the envelope around page-to-host bridge calls. accepts_bridge_message uses the sending URL
 * and the shown URL to decide whether a message gets an answer. bridge_call_id reads a plain token
 * id from the raw message text, however deeply it is nested. bridge_reply wraps a CommandReply and
 * that id into JSON carrying either a value or an error. One test chains these with
 * handle_command_message, so the id of a message comes back on the reply to the command it named.
 */
#include "core/bridge_envelope.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

namespace nimbra {
namespace {

using nlohmann::json;

TEST(BridgeEnvelope, OnlyThePrivateOriginsPageIsAnswered) {
  // Both the message's source and the URL currently shown must belong to this page's origin, as
  // judged against kWebView2Origin.
  constexpr std::string_view page = "http://nimbra.localhost/index.html";
  struct Case {
    std::string_view source;
    std::string_view shown;
    bool accepted;
  };
  // Only the origin matters: the second case differs in path, query and fragment and is still
  // accepted. A host that merely begins with the private host name is refused, and so are
  // about:blank and empty strings.
  const std::array<Case, 7> cases{{
      {page, page, true},
      {"http://nimbra.localhost/", "http://nimbra.localhost/index.html?x#y", true},
      {"https://example.com/", page, false},                         // another document
      {page, "https://example.com/", false},                         // the view left the page
      {"http://nimbra.localhost.example.com/", page, false},         // a look-alike
      {"about:blank", page, false},
      {"", "", false},
  }};
  for (const Case& c : cases) {
    // The trace names both URLs, so a failing row in the loop can be identified.
    SCOPED_TRACE(std::string(c.source) + " shown " + std::string(c.shown));
    EXPECT_EQ(accepts_bridge_message(c.source, c.shown, kWebView2Origin), c.accepted);
  }
}

TEST(BridgeEnvelope, CallIdIsTakenOnlyWhenItIsAPlainToken) {
  struct Case {
    std::string_view message;
    std::string_view id;
  };
  // 65 characters is one past the longest id taken; 64, the longest, is checked after the table.
  const std::string long_id(65, 'a');
  const std::string longest_id(64, 'a');
  // Arrays nested 500 deep inside args, used as the last row below.
  const std::string deep = R"({"id":"abc","args":{"deep":)" + std::string(500, '[') + std::string(500, ']') + "}}";
  // A string of letters, digits, '-' and '_' is taken. A number, an empty string, a space or a
  // quote, a non-object message and text that is not JSON all yield an empty id.
  const std::array<Case, 11> cases{{
      {R"({"id":"0f3a9c","cmd":"greet","args":{"name":"x"}})", "0f3a9c"},
      {R"({"cmd":"greet","id":"A-b_9"})", "A-b_9"},
      {R"({"cmd":"greet"})", ""},
      {R"({"id":7,"cmd":"greet"})", ""},  // counting ids are not accepted
      {R"({"id":"","cmd":"greet"})", ""},
      {R"({"id":"a b","cmd":"greet"})", ""},
      {R"({"id":"a\"}","cmd":"greet"})", ""},
      {R"(["id","abc"])", ""},
      {"not json", ""},
      {"", ""},
      {deep, "abc"},  // the depth limit is the command channel's business
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(bridge_call_id(c.message), c.id);
  }
  EXPECT_EQ(bridge_call_id(R"({"id":")" + longest_id + R"("})"), longest_id);
  // Read in one pass, whatever the message's shape: the id of a message of many siblings,
  // and of one nested far too deeply for the channel (which refuses it under that id).
  std::string siblings = R"({"cmd":"greet","args":{"pad":[{})";
  while (siblings.size() + 20 < kMaxCommandMessageBytes) siblings += ",{}";
  EXPECT_EQ(bridge_call_id(siblings + R"(]},"id":"late"})"), "late");
  // The brackets together nearly fill the size limit: a limit of 1000 would give 468 openings and
  // 468 closings.
  const std::size_t depth = kMaxCommandMessageBytes / 2 - 32;
  EXPECT_EQ(bridge_call_id(R"({"id":"abc","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}"), "abc");
  // One character over the longest accepted id, so no id is taken.
  EXPECT_EQ(bridge_call_id(R"({"id":")" + long_id + R"("})"), "");
}

TEST(BridgeEnvelope, RepliesCarryTheIdAndTheOutcome) {
  // The value text travels as a JSON string, not spliced in as JSON, so the page parses it a
  // second time.
  const json answered = json::parse(bridge_reply("c1", {true, R"("Hello")"}));
  EXPECT_EQ(answered, (json{{"id", "c1"}, {"ok", true}, {"value", R"("Hello")"}}));

  const json refused = json::parse(bridge_reply("c2", {false, "unknown command \"x\""}));
  EXPECT_EQ(refused, (json{{"id", "c2"}, {"ok", false}, {"error", "unknown command \"x\""}}));

  // A failure without a message still reads as one.
  EXPECT_EQ(json::parse(bridge_reply("c3", {false, ""}))["error"], "the command failed");
}

TEST(BridgeEnvelope, ARoundTripThroughTheCommandChannel) {
  const std::string message = R"({"id":"k9","cmd":"greet","args":{"name":"Ada"}})";
  // Starts as a failure, so a handler that never replied would fail the ok check below.
  CommandReply answered{false, "no reply"};
  // Empty services suffice for greet; the lambda keeps whichever reply the handler gives.
  handle_command_message(message, {}, [&](CommandReply reply) { answered = std::move(reply); });
  const json reply = json::parse(bridge_reply(bridge_call_id(message), answered));
  EXPECT_EQ(reply["id"], "k9");
  ASSERT_EQ(reply["ok"], true);
  // The value holds the greeting encoded as JSON text, so parsing it again yields greeting("Ada").
  EXPECT_EQ(json::parse(reply["value"].get<std::string>()), greeting("Ada"));
}

TEST(BridgeEnvelope, ReplyIsValidJsonWhateverTheErrorText) {
  // The lead byte \xC3 followed by '(' is not valid UTF-8, yet the reply built around it must
  // still be accepted by the JSON parser.
  const std::string broken_utf8 = "bad \xC3( text";
  EXPECT_TRUE(json::accept(bridge_reply("c4", {false, broken_utf8})));
}

}  // namespace
}  // namespace nimbra
