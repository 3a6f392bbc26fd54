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

// The string member "id" of the outer object, from the parser's events.
struct TopLevelId {
  std::string id;
  bool found = false;
  int depth = 0;           // containers open around the next event
  bool id_next = false;    // the next value is the outer object's "id"
  bool outer_is_object = false;

  bool value() {
    id_next = false;
    return true;
  }
  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const std::string&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool string(std::string& text) {
    if (id_next) {  // a repeated member counts as the JSON reader counts it: the last
      id = std::move(text);
      found = true;
    }
    return value();
  }
  bool start(bool object) {
    if (depth == 0) outer_is_object = object;
    ++depth;
    return value();
  }
  bool start_object(std::size_t) { return start(true); }
  bool start_array(std::size_t) { return start(false); }
  bool end() {
    --depth;
    return true;
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& name) {
    id_next = depth == 1 && outer_is_object && name == "id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

bool accepts_bridge_message(std::string_view source_uri, std::string_view shown_uri,
                            const PrivateOrigin& origin) noexcept {
  return is_private_origin(source_uri, origin) && is_private_origin(shown_uri, origin);
}

std::string bridge_call_id(std::string_view message) {
  // Only the id is wanted here; the command channel parses the message with its own limits.
  if (message.size() > kMaxCommandMessageBytes) return {};
  // Read as events, building nothing: whatever its depth or length, the message costs one
  // pass, and a message too deep for the channel still gets its refusal under its id.
  TopLevelId reader;
  if (!json::sax_parse(message.begin(), message.end(), &reader, json::input_format_t::json, false)) return {};
  return reader.found && is_call_id(reader.id) ? reader.id : std::string();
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
