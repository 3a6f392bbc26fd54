#include "core/bounded_json.hpp"

namespace nimbra {

BoundedJson parse_bounded_json(std::string_view text, int max_depth) {
  using nlohmann::json;
  BoundedJson parsed{json(json::value_t::discarded)};
  if (text.find('\0') != std::string_view::npos) return parsed;
  // Values deeper than the bound are dropped while parsing.
  const json::parser_callback_t limit_depth = [&parsed, max_depth](int depth, json::parse_event_t, json&) {
    if (depth <= max_depth) return true;
    parsed.too_deep = true;
    return false;
  };
  parsed.value = json::parse(text.begin(), text.end(), limit_depth, false);
  return parsed;
}

}  // namespace nimbra
