#include "core/commands.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "generated/app_info.hpp"

namespace nimbra {
namespace {

using nlohmann::json;

CommandReply refuse(std::string message) { return {false, std::move(message)}; }

CommandReply answer(const json& value) {
  return {true, value.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// A greeting is one line, so the name may not break it: no C0 or C1 line controls, DEL,
// or the Unicode line and paragraph separators.
bool is_single_line(std::string_view text) {
  const bool has_control = std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  return !has_control && text.find("\xC2\x85") == std::string_view::npos &&
         text.find("\xE2\x80\xA8") == std::string_view::npos && text.find("\xE2\x80\xA9") == std::string_view::npos;
}

CommandReply greet(const json& args) {
  const auto name = args.find("name");
  if (name == args.end() || !name->is_string()) return refuse("greet needs the text argument name");
  const auto& text = name->get_ref<const std::string&>();
  if (!is_single_line(text)) return refuse("the name for greet must be one line of text");
  return answer(greeting(text));
}

struct Command {
  std::string_view name;
  CommandReply (*run)(const json& args);
};

// Every command the page may call. Anything not listed is refused.
constexpr std::array<Command, 1> kCommands{{
    {"greet", &greet},
}};

CommandReply dispatch(std::string_view message) {
  if (message.size() > kMaxCommandMessageBytes) {
    return refuse("the command message is larger than " + std::to_string(kMaxCommandMessageBytes) + " bytes");
  }
  // JSON text never holds a raw NUL, and the parser would take one for the end of the
  // input: what follows it would go unread, and the text before it could pass as the message.
  if (message.find('\0') != std::string_view::npos) return refuse("the command message is not valid JSON");
  // Values deeper than the limit are dropped while parsing, so no deep tree is ever built.
  bool too_deep = false;
  const json::parser_callback_t limit_depth = [&too_deep](int depth, json::parse_event_t, json&) {
    if (depth <= kMaxCommandMessageDepth) return true;
    too_deep = true;
    return false;
  };
  const json document = json::parse(message.begin(), message.end(), limit_depth, false);
  if (too_deep) return refuse("the command message is nested too deeply");
  if (document.is_discarded()) return refuse("the command message is not valid JSON");
  if (!document.is_object()) return refuse("the command message must be a JSON object");

  const auto cmd = document.find("cmd");
  if (cmd == document.end() || !cmd->is_string()) return refuse("the command message names no command");
  const auto& name = cmd->get_ref<const std::string&>();
  const auto command =
      std::find_if(kCommands.begin(), kCommands.end(), [&](const Command& c) { return c.name == name; });
  if (command == kCommands.end()) {
    constexpr std::size_t kShownNameBytes = 64;
    if (name.size() > kShownNameBytes) return refuse("unknown command");
    return refuse("unknown command " + json(name).dump(-1, ' ', false, json::error_handler_t::replace));
  }

  const auto args = document.find("args");
  if (args == document.end()) return command->run(json::object());
  if (!args->is_object()) return refuse("the arguments of " + name + " must be an object");
  return command->run(*args);
}

}  // namespace

std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You have been greeted from " + std::string(app_info::product_name) + ".";
}

CommandReply handle_command_message(std::string_view message) noexcept {
  try {
    return dispatch(message);
  } catch (const std::exception& error) {
    try {
      return refuse(std::string("the command failed: ") + error.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return {false, {}};
}

}  // namespace nimbra
