#include "core/bridge_envelope.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/private_origin.hpp"

namespace nimbra {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxCallIdBytes = 64;

bool is_call_id(std::string_view id) noexcept {
  return !id.empty() && id.size() <= kMaxCallIdBytes && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

}  // namespace

bool accepts_bridge_message(std::string_view source_uri, std::string_view shown_uri,
                            const PrivateOrigin& origin) noexcept {
  return is_private_origin(source_uri, origin) && is_private_origin(shown_uri, origin);
}

std::string bridge_call_id(std::string_view message) {
  // Only the id is wanted here; the command channel parses the message with its own limits.
  if (message.size() > kMaxCommandMessageBytes) return {};
  // Nothing deeper than the top level is kept: the id is a member of the outer object.
  const json::parser_callback_t top_level_only = [](int depth, json::parse_event_t, json&) { return depth <= 1; };
  const json document = json::parse(message.begin(), message.end(), top_level_only, false);
  if (!document.is_object()) return {};
  const auto id = document.find("id");
  if (id == document.end() || !id->is_string()) return {};
  const auto& text = id->get_ref<const std::string&>();
  return is_call_id(text) ? text : std::string();
}

std::string bridge_reply(std::string_view id, const CommandReply& reply) {
  json envelope{{"id", std::string(id)}, {"ok", reply.ok}};
  if (reply.ok) {
    envelope["value"] = reply.text;
  } else {
    envelope["error"] = reply.text.empty() ? std::string("the command failed") : reply.text;
  }
  return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace nimbra
