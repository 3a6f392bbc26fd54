// The web view's context menu in release builds: editing only (core/context_menu.hpp).
#pragma once

#include <windows.h>
#include <WebView2.h>

namespace nimbra::win32 {

// Filters every menu the web view is about to show. Older runtimes without the event
// keep their whole menu (S_OK all the same).
HRESULT keep_editing_menu_items(ICoreWebView2* web_view);

}  // namespace nimbra::win32
