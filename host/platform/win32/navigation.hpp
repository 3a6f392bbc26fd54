// The web view's navigation decisions, by the rule in core/navigation_policy.hpp.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include "core/config.hpp"

namespace nimbra::win32 {

// Judges every navigation of the page and its frames, and every request for a new
// window: the private origin stays, a clicked web link that would open a window goes
// to the default browser, everything else is cancelled. On any failure: cancelled.
HRESULT install_navigation_policy(ICoreWebView2* web_view, const PrivateOrigin& origin);

// Opens a web link with the system's default handler (ShellExecuteW, nothing else);
// anything that is not an http(s) link is dropped.
void open_with_default_handler(const wchar_t* uri);

}  // namespace nimbra::win32
