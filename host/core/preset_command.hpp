// The command save_weather_preset: the page sends a preset's values (a name and
// numbers, never XML or a path); the host checks them, writes the file into every
// simulator preset folder it finds, or asks the pilot where when it finds none.
#pragma once

#include <nlohmann/json.hpp>

#include "core/commands.hpp"
#include "core/result.hpp"
#include "core/preset_file.hpp"

namespace nimbra {

// The preset in a command's arguments, every value checked against its range.
Result<WeatherPreset> read_weather_preset(const nlohmann::json& args);

// Answers {"saved": [{"simulator", "file"}...], "failed": [{"simulator", "reason"}...],
// "unread": [{"file", "reason"}...], "cancelled": bool}: each folder is saved or fails on
// its own; "unread" names the files the search skipped; a cancelled save dialog is no
// error. Bad values are refused.
void save_weather_preset(const nlohmann::json& args, const CommandServices& services, const ReplyFn& reply);

}  // namespace nimbra
