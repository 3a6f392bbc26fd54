#include "core/commands.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "core/bounded_json.hpp"
#include "core/once.hpp"
#include "core/preset_command.hpp"
#include "core/station_reports.hpp"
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

void greet(const json& args, const CommandServices&, const ReplyFn& reply) {
  const auto name = args.find("name");
  if (name == args.end() || !name->is_string()) return reply(refuse("greet needs the text argument name"));
  const auto& text = name->get_ref<const std::string&>();
  if (!is_single_line(text)) return reply(refuse("the name for greet must be one line of text"));
  reply(answer(greeting(text)));
}

// The latest METAR and TAF of a station (`station`) or of several (`stations`, a list of
// codes), with elevation and name; answers when the service has answered.
void station_reports(const json& args, const CommandServices& services, const ReplyFn& reply) {
  const auto station = args.find("station");
  const auto stations = args.find("stations");
  // A new fetch supersedes the one under way: the pilot has moved on from it.
  if (station != args.end() && station->is_string()) {
    return services.station_fetch->fetch(
        station->get_ref<const std::string&>(), services.weather_service, services.http_get,
        [reply](Result<StationReports> reports) {
          if (!reports) return reply(refuse(reports.error()));
          reply({true, station_reports_json(reports.value())});
        },
        services.station_cache);
  }
  if (station != args.end() || stations == args.end() || !stations->is_array() ||
      !std::all_of(stations->begin(), stations->end(), [](const json& code) { return code.is_string(); })) {
    return reply(refuse("station_reports needs the text argument station or the list of texts stations"));
  }
  const auto codes = stations->get<std::vector<std::string>>();
  services.station_fetch->fetch(codes, services.weather_service, services.http_get, services.station_cache,
                                [reply](Result<std::vector<StationAnswer>> answers) {
                                  if (!answers) return reply(refuse(answers.error()));
                                  reply({true, station_answers_json(answers.value())});
                                });
}

struct Command {
  std::string_view name;
  void (*run)(const json& args, const CommandServices& services, const ReplyFn& reply);
};

// Every command the page may call. Anything not listed is refused.
constexpr std::array<Command, 3> kCommands{{
    {"greet", &greet},
    {"station_reports", &station_reports},
    {"save_weather_preset", &save_weather_preset},
}};

void dispatch(std::string_view message, const CommandServices& services, const ReplyFn& reply) {
  if (message.size() > kMaxCommandMessageBytes) {
    return reply(
        refuse("the command message is larger than " + std::to_string(kMaxCommandMessageBytes) + " bytes"));
  }
  const BoundedJson parsed = parse_bounded_json(message, kMaxCommandMessageDepth);
  if (parsed.too_deep) return reply(refuse("the command message is nested too deeply"));
  if (!parsed.valid()) return reply(refuse("the command message is not valid JSON"));
  const json& document = parsed.value;
  if (!document.is_object()) return reply(refuse("the command message must be a JSON object"));

  const auto cmd = document.find("cmd");
  if (cmd == document.end() || !cmd->is_string()) return reply(refuse("the command message names no command"));
  const auto& name = cmd->get_ref<const std::string&>();
  const auto command =
      std::find_if(kCommands.begin(), kCommands.end(), [&](const Command& c) { return c.name == name; });
  if (command == kCommands.end()) {
    constexpr std::size_t kShownNameBytes = 64;
    if (name.size() > kShownNameBytes) return reply(refuse("unknown command"));
    return reply(refuse("unknown command " + json(name).dump(-1, ' ', false, json::error_handler_t::replace)));
  }

  const auto args = document.find("args");
  if (args == document.end()) return command->run(json::object(), services, reply);
  if (!args->is_object()) return reply(refuse("the arguments of " + name + " must be an object"));
  command->run(*args, services, reply);
}

}  // namespace

std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You have been greeted from " + std::string(app_info::product_name) + ".";
}

void handle_command_message(std::string_view message, const CommandServices& services, ReplyFn reply) noexcept {
  // Whatever happens below, the caller hears exactly once; a command whose work is
  // dropped unanswered answers with this.
  ReplyFn once;
  try {
    once = answer_once<CommandReply>(std::move(reply), {false, "the command was dropped before it answered"});
  } catch (...) {
    return;  // out of memory before anything could be kept: nothing left to answer with
  }
  try {
    dispatch(message, services, once);
  } catch (const std::exception& error) {
    try {
      once(refuse(std::string("the command failed: ") + error.what()));
    } catch (...) {
      once({false, {}});
    }
  } catch (...) {
    once({false, {}});
  }
}

}  // namespace nimbra
