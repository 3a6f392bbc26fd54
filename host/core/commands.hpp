// The page-to-host command channel: one JSON message in, one reply or one error out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbra {

struct CommandReply {
  bool ok;
  std::string text;  // when ok: the reply value as JSON text; otherwise: the error message
};

// Limits that keep a hostile or broken message from costing more than a refusal.
inline constexpr std::size_t kMaxCommandMessageBytes = 1024 * 1024;
inline constexpr int kMaxCommandMessageDepth = 16;

// `message` is a JSON object {"cmd": "<name>", "args": {...}}; "args" may be left out
// and other members are ignored. Every failure is an error reply; nothing throws.
CommandReply handle_command_message(std::string_view message) noexcept;

// The one-line text that the command `greet` answers with.
std::string greeting(std::string_view name);

}  // namespace nimbra
