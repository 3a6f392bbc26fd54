/*
 * Checks keeps_context_menu_item. Editing commands stay in the menu, while browser commands,
 * unknown names, the empty name and a capitalised "Copy" are dropped, so the match is exact.
 */
#include "core/context_menu.hpp"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

TEST(ContextMenu, ReleaseBuildsKeepEditingAndDropTheBrowsersItems) {
  for (const char* name : {"cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", "undo", "redo"}) {
    EXPECT_TRUE(keeps_context_menu_item(name)) << name;
  }
  for (const char* name : {"back", "forward", "reload", "saveAs", "print", "createQrCode", "inspectElement",
                           "openLinkInNewWindow", "saveImageAs", "copyLinkLocation", "other", "", "Copy"}) {
    EXPECT_FALSE(keeps_context_menu_item(name)) << name;
  }
}

}  // namespace
}  // namespace nimbra
