// What older WebView2 runtimes lack, each probe in one named place with its reason, so
// that no version test sits inside the host's logic: an interface the runtime does not
// have leaves its default in place, and the run goes on.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <cstdint>

#include "platform/win32/com.hpp"

namespace nimbra::win32::compat {

// No find, print, reload or history keys: the page is an application, not a site.
// Editing keys (copy, cut, paste, undo, select all) stay.
inline void turn_off_browser_keys(const ComPtr<ICoreWebView2Settings>& settings) {
  if (const auto keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
}

// The page's background (0xRRGGBB) until it draws, as the window's: no white flash.
inline void set_background(const ComPtr<ICoreWebView2Controller>& controller, std::uint32_t rgb) {
  if (const auto colours = controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    colours->put_DefaultBackgroundColor({255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                                         static_cast<BYTE>(rgb)});
  }
}

// Dropped files are the window's, which lets them go; the web view would open them.
inline void refuse_dropped_files(const ComPtr<ICoreWebView2Controller>& controller) {
  if (const auto drops = controller.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
    drops->put_AllowExternalDrop(FALSE);
  }
}

// The web view with the context-menu event, or empty: older runtimes keep their whole menu.
inline ComPtr<ICoreWebView2_11> context_menus(ICoreWebView2* web_view) {
  return ComPtr<ICoreWebView2>::share(web_view).query<ICoreWebView2_11>(IID_ICoreWebView2_11);
}

}  // namespace nimbra::win32::compat
