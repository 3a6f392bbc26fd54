/*
 * Registers a handler on the web view's context-menu event that removes, before each menu opens,
 * every item whose name the core's keeps_context_menu_item rejects, and marks the menu handled
 * when nothing is left. Without the event it registers nothing and returns S_OK.
 */
#include "platform/win32/context_menu.hpp"

#include "core/context_menu.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/compat.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {

HRESULT keep_editing_menu_items(ICoreWebView2* web_view) {
  const auto menus = compat::context_menus(web_view);
  if (!menus) return S_OK;
  auto handler = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
      IID_ICoreWebView2ContextMenuRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) -> HRESULT {
        ComPtr<ICoreWebView2ContextMenuItemCollection> items;
        UINT32 count = 0;
        if (FAILED(args->get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count))) return S_OK;
        // Walks from the last index down, so removing item i leaves the indices still to visit
        // unchanged. An item whose lookup or name fails is removed as well.
        for (UINT32 i = count; i-- > 0;) {
          ComPtr<ICoreWebView2ContextMenuItem> item;
          CoTaskStringSlot name;
          if (FAILED(items->GetValueAtIndex(i, item.put())) || !item || FAILED(item->get_Name(name.out())) ||
              !keeps_context_menu_item(narrow(name.get()))) {
            items->RemoveValueAtIndex(i);
          }
        }
        // Nothing left to offer: no menu at all rather than an empty one.
        if (SUCCEEDED(items->get_Count(&count)) && count == 0) args->put_Handled(TRUE);
        return S_OK;
      });
  EventRegistrationToken token{};
  return menus->add_ContextMenuRequested(handler.get(), &token);
}

}  // namespace nimbra::win32
