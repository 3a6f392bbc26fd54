/*
 * Keeps an item only if its name exactly and case-sensitively matches one of seven editing names;
 * any other name, the empty one included, is dropped.
 */
#include "core/context_menu.hpp"

#include <algorithm>
#include <array>

namespace nimbra {

bool keeps_context_menu_item(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 7> kEditing{"cut",   "copy", "paste", "pasteAndMatchStyle",
                                                            "selectAll", "undo", "redo"};
  return std::find(kEditing.begin(), kEditing.end(), name) != kEditing.end();
}

}  // namespace nimbra
