// Which items of the web view's own context menu a release build keeps: editing only.
// Back, reload, print, save, inspect and the like belong to a browser, not to an
// application whose page is its whole window.
#pragma once

#include <string_view>

namespace nimbra {

// `name` is the item's language-neutral name as WebView2 gives it ("copy", "reload").
bool keeps_context_menu_item(std::string_view name) noexcept;

}  // namespace nimbra
