// JSON text from outside (the page, the network) parsed with a bound on nesting, so no
// deep tree is ever built. Core-internal: the callers include nlohmann themselves.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace nimbra {

struct BoundedJson {
  nlohmann::json value;   // discarded when the text is not valid JSON or nests too deeply
  bool too_deep = false;  // nesting beyond the bound, told apart for a clearer refusal

  bool valid() const noexcept { return !too_deep && !value.is_discarded(); }
};

// A NUL byte makes the text invalid: the parser would take it for the end of the input,
// and the text in front of it could pass for the whole.
BoundedJson parse_bounded_json(std::string_view text, int max_depth);

}  // namespace nimbra
