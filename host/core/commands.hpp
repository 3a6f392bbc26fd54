// The page-to-host command channel: one JSON message in, one reply or one error out,
// possibly later (a command that waits for the network answers when it is done).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.hpp"
#include "core/preset_folders.hpp"
#include "core/station_reports.hpp"

namespace nimbra {

struct CommandReply {
  bool ok;
  std::string text;  // when ok: the reply value as JSON text; otherwise: the error message
};

// Receives the one reply to a message, on the thread that handles the channel.
using ReplyFn = std::function<void(CommandReply)>;

// The platform's save dialog: proposes `file_name` and calls `chosen` exactly once, on
// the UI thread, with the path the pilot chose or with none when the pilot cancelled.
using FileChosen = std::function<void(std::optional<std::filesystem::path>)>;
using ChooseSaveFile = std::function<void(std::string file_name, FileChosen chosen)>;

// What the commands may use of the platform.
struct CommandServices {
  HttpGet http_get;              // empty: commands that need the network answer with an error
  std::string weather_service;   // scheme://host[:port] of the weather data service
  ChooseSaveFile choose_save_file{};  // empty: with no preset folder, saving answers with an error
  // The simulators' preset folders; empty: find_preset_folders() (tests put others here).
  std::function<PresetFolderSearch()> preset_folders{};
  // The page's station fetch under way, shared by the copies of these services.
  std::shared_ptr<LatestStationFetch> station_fetch = std::make_shared<LatestStationFetch>();
};

// Limits that keep a hostile or broken message from costing more than a refusal.
inline constexpr std::size_t kMaxCommandMessageBytes = 1024 * 1024;
inline constexpr int kMaxCommandMessageDepth = 16;

// `message` is a JSON object {"cmd": "<name>", "args": {...}}; "args" may be left out
// and other members are ignored. `reply` is called exactly once: at once for `greet`
// and for every refusal, later for a command that waits on the network. A command
// whose pending work is dropped (its HTTP callback destroyed unanswered) still
// answers, with an error. Nothing throws.
void handle_command_message(std::string_view message, const CommandServices& services, ReplyFn reply) noexcept;

// The one-line text that the command `greet` answers with.
std::string greeting(std::string_view name);

}  // namespace nimbra
