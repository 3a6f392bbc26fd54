// JSON text from outside (the page, the network) parsed with a bound on nesting, so no
// deep tree is ever built. Core-internal: the callers include nlohmann themselves.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace nimbra {

struct BoundedJson {
  nlohmann::json value;   // discarded when the text is not valid JSON or nests too deeply
  bool too_deep = false;  // nesting beyond the bound, told apart for a clearer refusal
  bool cut_short = false; // the text ended inside a string or an open array or object

  bool valid() const noexcept { return !too_deep && !value.is_discarded(); }
};

// The depth of a value is the number of arrays and objects around it (a member's name
// counts as a value of its object): 0 for the top level, 1 for "x" in ["x"] and {"x":1}.
// The text is measured in one pass before it is parsed, so the cost stays linear in its
// length whatever its shape.
//
// A NUL byte makes the text invalid: the parser would take it for the end of the input,
// and the text in front of it could pass for the whole.
BoundedJson parse_bounded_json(std::string_view text, int max_depth);

}  // namespace nimbra
