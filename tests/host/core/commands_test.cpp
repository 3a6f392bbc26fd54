/*
 * Tests handle_command_message, the host's command channel, with greet as the only command
 * exercised. Each message arrives as raw text; it is checked for size, parsed as strict JSON under
 * a nesting limit, and dispatched by its cmd member. The reply_to helper runs the handler with
 * empty CommandServices and requires exactly one reply before the handler returns. greet_message
 * builds a message, and greeting_of reads the reply value back as the page would. The cases cover
 * greetings, refusals and their short errors, the one-line rule, NUL bytes, odd but valid JSON,
 * the exact size limit, and how depth is counted.
 */
#include "core/commands.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace nimbra {
namespace {

using nlohmann::json;

// Every message here is answered before the handler returns, exactly once.
CommandReply reply_to(std::string_view message) {
  // Counts replies, so a handler that replies twice or not at all fails the test.
  int replies = 0;
  // Starts as a failure, so a missing reply cannot pass for success.
  CommandReply got{false, "no reply"};
  handle_command_message(message, CommandServices{}, [&](CommandReply reply) {
    ++replies;
    got = std::move(reply);
  });
  EXPECT_EQ(replies, 1);
  return got;
}

std::string greet_message(const json& name) {
  // dump escapes the name, so any text becomes a valid JSON string; the keys come out sorted, args
  // before cmd.
  return json{{"cmd", "greet"}, {"args", {{"name", name}}}}.dump();
}

// The reply value as the page sees it after JSON.parse.
std::string greeting_of(const CommandReply& reply) {
  EXPECT_TRUE(reply.ok) << reply.text;
  // The reply text is itself JSON; for a greeting it is a JSON string.
  const json value = json::parse(reply.text);
  EXPECT_TRUE(value.is_string()) << reply.text;
  // Returns empty text for a non-string value, so callers keep running after the failed
  // expectation.
  return value.is_string() ? value.get<std::string>() : std::string();
}

TEST(Commands, GreetAnswersOneLineContainingTheName) {
  // The names include an empty one, non-ASCII text, a quote and a backslash, HTML markup, and
  // 200000 characters. Each must appear unchanged in a greeting of one line.
  const std::array<std::string, 6> names{"Ada", "", "Zoë 🌦 Łódź", "quote \" and backslash \\", "<b>&amp;</b>",
                                         std::string(200000, 'n')};
  for (const std::string& name : names) {
    // Only the first 40 characters go into the trace, which keeps the 200000-character case
    // readable.
    SCOPED_TRACE(name.substr(0, 40));
    const std::string text = greeting_of(reply_to(greet_message(name)));
    EXPECT_NE(text.find(name), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text, greeting(name));
  }
}

TEST(Commands, MembersBeyondTheNeededOnesAreIgnored) {
  // A numeric id and an unknown nested member sit beside the members greet needs.
  const auto reply = reply_to(R"({"id":7,"cmd":"greet","args":{"name":"Ada","extra":[1,{"a":null}]}})");
  EXPECT_EQ(greeting_of(reply), greeting("Ada"));
}

struct Refusal {
  std::string message;
  std::string_view reason;  // part of the error text
};

TEST(Commands, RefusesWithAnErrorReply) {
  // The refusals cover four kinds of message. Some are not valid JSON: invalid UTF-8, a lone
  // surrogate escape, a raw NUL, trailing text or a trailing comma. Some have a top level that is
  // not an object. Some name no command or an unknown one; names are matched exactly and
  // case-sensitively. Some carry arguments of the wrong kind.
  const std::array<Refusal, 28> cases{{
      // Not a command message at all.
      {"", "not valid JSON"},
      {"{", "not valid JSON"},
      {"greet", "not valid JSON"},
      {R"({"cmd":"greet","args":{"name":"Ada"}} trailing)", "not valid JSON"},
      {R"({"cmd":"greet",})", "not valid JSON"},
      {"{\"cmd\":\"greet\",\"args\":{\"name\":\"\xff\xfe\"}}", "not valid JSON"},
      {R"({"cmd":"greet","args":{"name":"\ud800"}})", "not valid JSON"},
      {std::string("{\"cmd\":\"greet\"\0}", 16), "not valid JSON"},
      {"null", "must be a JSON object"},
      {"[]", "must be a JSON object"},
      {"42", "must be a JSON object"},
      {R"("greet")", "must be a JSON object"},
      // No command, or one that does not exist.
      {"{}", "names no command"},
      {R"({"args":{"name":"Ada"}})", "names no command"},
      {R"({"cmd":42})", "names no command"},
      {R"({"cmd":null})", "names no command"},
      {R"({"cmd":"launch"})", R"(unknown command "launch")"},
      {R"({"cmd":"GREET","args":{"name":"Ada"}})", R"(unknown command "GREET")"},
      {R"({"cmd":"greet\n","args":{"name":"Ada"}})", R"(unknown command "greet\n")"},
      {R"({"cmd":")" + std::string(5000, 'x') + R"("})", "unknown command"},
      // Arguments of the wrong kind.
      {R"({"cmd":"greet"})", "needs the text argument name"},
      {R"({"cmd":"greet","args":{}})", "needs the text argument name"},
      {R"({"cmd":"greet","args":[]})", "arguments of greet must be an object"},
      {R"({"cmd":"greet","args":"Ada"})", "arguments of greet must be an object"},
      {R"({"cmd":"greet","args":{"name":42}})", "needs the text argument name"},
      {R"({"cmd":"greet","args":{"name":null}})", "needs the text argument name"},
      {R"({"cmd":"greet","args":{"name":["Ada"]}})", "needs the text argument name"},
      {R"({"cmd":"greet","args":{"Name":"Ada"}})", "needs the text argument name"},
  }};
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 80));
    const CommandReply reply = reply_to(c.message);
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find(c.reason), std::string::npos) << reply.text;
    // Even the 5000-character unknown command must yield an error under 200 bytes.
    EXPECT_LT(reply.text.size(), 200u) << "an error never echoes a whole message";
  }
}

TEST(Commands, GreetingStaysOneLine) {
  // Each name holds a character the greeting refuses, from newline and tab to DEL, NEL, and the
  // Unicode line and paragraph separators. The whole message is refused; the name is not cleaned.
  for (const char* name : {"Ada\nLovelace", "Ada\r", "tab\there", "soh\x01", "del\x7f", "next\xC2\x85line",
                           "line\u2028separator", "para\u2029separator"}) {
    SCOPED_TRACE(name);
    const CommandReply reply = reply_to(greet_message(name));
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find("one line"), std::string::npos) << reply.text;
  }
}

// A NUL inside the message, raw or escaped, never lets the text in front of it pass as
// the whole message, and never ends up in a greeting.
TEST(Commands, NulBytesAreRefused) {
  const std::string valid = R"({"cmd":"greet","args":{"name":"Ada"}})";
  const std::array<Refusal, 4> cases{{
      {valid + std::string(1, '\0'), "not valid JSON"},
      {valid + std::string("\0{\"cmd\":\"launch\"}", 16), "not valid JSON"},
      {std::string(R"({"cmd":"greet","args":{"name":"A)") + '\0' + R"(da"}})", "not valid JSON"},
      {R"({"cmd":"greet","args":{"name":"Ada\u0000"}})", "one line"},
  }};
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message.size());
    const CommandReply reply = reply_to(c.message);
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find(c.reason), std::string::npos) << reply.text;
  }
}

// Valid JSON of odd shape: each is answered or refused with a short error, and the
// handler keeps no state, so the next plain greeting is answered as ever.
TEST(Commands, OddButValidMessagesAreAnsweredOrRefused) {
  // args gains 50000 extra numeric members after name.
  const std::string many_members = [] {
    std::string text = R"({"cmd":"greet","args":{"name":"Ada")";
    for (int i = 0; i < 50000; ++i) text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}}";
  }();
  // Covers out-of-range and very long numbers, duplicate keys, a byte-order mark, surrounding
  // whitespace, escaped characters, and cmd and args nested inside args. Either outcome is allowed
  // for each message.
  const std::array<std::string, 10> messages{
      R"({"cmd":"greet","args":{"name":"Ada","n":1e99999}})",
      R"({"cmd":"greet","args":{"name":"Ada","n":-1e-99999}})",
      R"({"cmd":"greet","args":{"name":"Ada","n":123456789012345678901234567890}})",
      R"({"cmd":"launch","cmd":"greet","args":{"name":"Ada"}})",
      R"({"cmd":"greet","args":{"name":"Ada"},"args":{"name":42}})",
      "\xEF\xBB\xBF" R"({"cmd":"greet","args":{"name":"Ada"}})",
      " \t\r\n" R"({"cmd":"greet","args":{"name":"Ada"}})" " \n",
      R"({"cmd":"\u0067reet","args":{"name":"\u00c1da \ud83c\udf26"}})",
      R"({"cmd":"greet","args":{"name":"Ada","cmd":"launch","args":{"name":1}}})",
      many_members,
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message.substr(0, 80));
    const CommandReply reply = reply_to(message);
    if (reply.ok) {
      // Accepted replies must have greeted Ada or Áda, so the check looks for their shared "da".
      EXPECT_NE(greeting_of(reply).find("da"), std::string::npos) << reply.text;
    } else {
      EXPECT_FALSE(reply.text.empty());
      EXPECT_LT(reply.text.size(), 200u) << reply.text;
    }
    // A plain greeting after each odd message shows that the odd one left nothing behind.
    EXPECT_EQ(greeting_of(reply_to(greet_message("Ada"))), greeting("Ada"));
  }
}

// The size limit counts the bytes of the message as it arrives, up to and including the limit.
TEST(Commands, SizeLimitIsExact) {
  // The message with an empty name is 34 bytes, which is the fixed frame around the name.
  const std::string frame = greet_message("");
  // Padding the name by the remaining bytes gives exactly kMaxCommandMessageBytes. With a limit of
  // 1000, that would be a 966-byte name.
  const std::string at_limit = greet_message(std::string(kMaxCommandMessageBytes - frame.size(), 'a'));
  ASSERT_EQ(at_limit.size(), kMaxCommandMessageBytes);
  EXPECT_TRUE(reply_to(at_limit).ok);
  // One byte more tips the message over the limit.
  const std::string over = greet_message(std::string(kMaxCommandMessageBytes - frame.size() + 1, 'a'));
  const CommandReply refused = reply_to(over);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.text.find("larger than"), std::string::npos) << refused.text;
}

TEST(Commands, OversizedMessagesAreRefusedUnread) {
  // The name alone is as long as the limit; the refusal is about size and comes before any
  // parsing.
  const std::string huge = greet_message(std::string(kMaxCommandMessageBytes, 'a'));
  const CommandReply reply = reply_to(huge);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.text.find("larger than"), std::string::npos) << reply.text;
}

TEST(Commands, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The openings and closings together fill the limit minus 32 bytes, so these messages are
  // refused for depth, not size.
  const std::size_t depth = kMaxCommandMessageBytes / 2 - 16;
  const std::array<std::string, 4> messages{
      std::string(depth, '[') + std::string(depth, ']'),
      std::string(depth, '['),  // never closed
      R"({"cmd":"greet","args":{"name":"Ada","deep":)" + std::string(1000, '[') + std::string(1000, ']') + "}}",
      [] {
        // 20000 nested objects, each opened by {"a": and all closed at the end.
        std::string nested;
        for (int i = 0; i < 20000; ++i) nested += R"({"a":)";
        return nested + "1" + std::string(20000, '}');
      }(),
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message.substr(0, 60));
    const CommandReply reply = reply_to(message);
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find("nested too deeply"), std::string::npos) << reply.text;
  }
}

// The nesting is measured in one pass: many siblings cost linear time. (Read with a
// parser callback, this message took two minutes; bench/host/json_bench.cpp prints the figure.)
TEST(Commands, AMessageOfManySiblingsIsAnsweredPromptly) {
  // Adds ',{}' siblings while the finished message still fits. Checking size + 6 leaves room for
  // this ',{}' and for the closing ']}}'.
  std::string message = R"({"cmd":"greet","args":{"name":"x","pad":[{})";
  while (message.size() + 6 <= kMaxCommandMessageBytes) message += ",{}";
  message += "]}}";
  const auto started = std::chrono::steady_clock::now();
  const CommandReply reply = reply_to(message);
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// What counts as depth: the containers around a value or a member's name.
TEST(Commands, DepthCountsTheContainersAroundEachValue) {
  // Surrounds inner with depth brackets on each side.
  const auto nested = [](int depth, std::string_view inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  struct Case {
    std::string args_deep;  // the value of args.deep, itself at depth 2
    bool accepted;
  };
  // args.deep already sits inside the top object and args, so 'room' arrays can surround a scalar
  // there. A limit of 64, for example, would leave room 62.
  const int room = kMaxCommandMessageDepth - 2;
  // A member's value counts one level below its object: {"k":1} fits inside room-1 arrays but not
  // inside room arrays, while an empty {} fits at room.
  const std::array<Case, 8> cases{{
      {nested(room, "1"), true},
      {nested(room + 1, "1"), false},
      {nested(room + 1, ""), true},  // an empty array at the bound holds no deeper value
      {nested(room + 2, ""), false},
      {nested(room, R"("a\"]]]]]]]]]]]]]]]]]]]]")"), true},  // brackets inside a string are text
      {nested(room - 1, R"({"k":1})"), true},
      {nested(room, R"({"k":1})"), false},
      {nested(room, "{}"), true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args_deep);
    const CommandReply reply = reply_to(R"({"cmd":"greet","args":{"name":"Ada","deep":)" + c.args_deep + "}}");
    EXPECT_EQ(reply.ok, c.accepted) << reply.text;
  }
}

TEST(Commands, NestingWithinTheLimitIsAccepted) {
  std::string deep = "1";
  // Wraps 1 in kMaxCommandMessageDepth - 2 arrays, the deepest value still accepted under
  // args.deep.
  for (int i = 0; i < kMaxCommandMessageDepth - 2; ++i) deep = "[" + deep + "]";
  const auto reply = reply_to(R"({"cmd":"greet","args":{"name":"Ada","deep":)" + deep + "}}");
  EXPECT_TRUE(reply.ok) << reply.text;
}

}  // namespace
}  // namespace nimbra
