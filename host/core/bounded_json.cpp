#include "core/bounded_json.hpp"

namespace nimbra {
namespace {

struct Shape {
  bool too_deep = false;
  bool cut_short = false;
};

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One pass over the text: the deepest value against the bound, and whether the text ends
// inside a string or a container. Malformed text is measured as far as it goes; the
// parser refuses it afterwards.
Shape measure(std::string_view text, int max_depth) {
  Shape shape;
  long open = 0;  // arrays and objects not yet closed
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (is_blank(c) || c == ',' || c == ':') continue;
    if (c == ']' || c == '}') {
      if (open > 0) --open;
      continue;
    }
    // Anything else starts a value (or a member's name) at the current depth.
    if (open > max_depth) {
      shape.too_deep = true;
      return shape;
    }
    if (c == '[' || c == '{') {
      ++open;
    } else if (c == '"') {
      for (++i; i < size && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (i >= size) {
        shape.cut_short = true;
        return shape;
      }
    } else {
      // A number or a literal: step over the rest of it.
      while (i + 1 < size && !is_blank(text[i + 1]) && text[i + 1] != ',' && text[i + 1] != ']' &&
             text[i + 1] != '}' && text[i + 1] != ':' && text[i + 1] != '"' && text[i + 1] != '[' &&
             text[i + 1] != '{') {
        ++i;
      }
    }
  }
  shape.cut_short = open > 0;
  return shape;
}

}  // namespace

BoundedJson parse_bounded_json(std::string_view text, int max_depth) {
  using nlohmann::json;
  BoundedJson parsed{json(json::value_t::discarded)};
  if (text.find('\0') != std::string_view::npos) return parsed;
  const Shape shape = measure(text, max_depth);
  parsed.cut_short = shape.cut_short;
  if (shape.too_deep) {
    parsed.too_deep = true;
    return parsed;
  }
  // No parser callback: with one, nlohmann rescans a container's members at every
  // closing brace, which makes many siblings cost quadratic time.
  parsed.value = json::parse(text.begin(), text.end(), nullptr, false);
  return parsed;
}

}  // namespace nimbra
