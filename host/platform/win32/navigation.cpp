/*
 * Registers WebView2 handlers that pass each navigation and each new-window request to the core's
 * judge_navigation against the private origin. Navigations of the page and of its frames share one
 * handler and are cancelled unless allowed. New-window requests are always marked handled, so no
 * window opens, and one judged open_externally goes to the shell through
 * open_with_default_handler.
 */
#include "platform/win32/navigation.hpp"

#include <shellapi.h>

#include <string>

#include "core/navigation_policy.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

HRESULT judge_in_place(ICoreWebView2NavigationStartingEventArgs* args, const PrivateOrigin& origin) {
  CoTaskStringSlot uri;
  BOOL user_gesture = FALSE;
  // If the URI or the gesture flag cannot be read, the navigation is cancelled without being
  // judged.
  if (FAILED(args->get_Uri(uri.out())) || FAILED(args->get_IsUserInitiated(&user_gesture))) {
    return args->put_Cancel(TRUE);
  }
  const std::string text = narrow(uri.get());
  const NavigationRequest request{.uri = text, .opens_new_window = false, .user_gesture = user_gesture != FALSE};
  return args->put_Cancel(judge_navigation(request, origin) == NavigationVerdict::allow ? FALSE : TRUE);
}

HRESULT judge_new_window(ICoreWebView2NewWindowRequestedEventArgs* args, const PrivateOrigin& origin) {
  // Handled without a new web view: no window opens, whatever is decided below.
  const HRESULT handled = args->put_Handled(TRUE);
  CoTaskStringSlot uri;
  BOOL user_gesture = FALSE;
  // On a read failure the request stays handled, so nothing opens at all.
  if (FAILED(args->get_Uri(uri.out())) || FAILED(args->get_IsUserInitiated(&user_gesture))) return handled;
  const std::string text = narrow(uri.get());
  const NavigationRequest request{.uri = text, .opens_new_window = true, .user_gesture = user_gesture != FALSE};
  if (judge_navigation(request, origin) == NavigationVerdict::open_externally) open_with_default_handler(uri.get());
  return handled;
}

}  // namespace

void open_with_default_handler(const wchar_t* uri) {
  // Only web links ever reach the shell: it would run anything else it is given.
  if (!uri || !is_web_link(narrow(uri))) return;
  ShellExecuteW(nullptr, L"open", uri, nullptr, nullptr, SW_SHOWNORMAL);
}

HRESULT install_navigation_policy(ICoreWebView2* web_view, const PrivateOrigin& origin) {
  auto in_place = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [origin](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return judge_in_place(args, origin);
      });
  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [origin](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return judge_new_window(args, origin);
      });
  EventRegistrationToken token{};
  HRESULT result = web_view->add_NavigationStarting(in_place.get(), &token);
  // Frame navigations go through the same in_place handler; registration stops at the first
  // failure, whose code is returned, and the tokens are discarded.
  if (SUCCEEDED(result)) result = web_view->add_FrameNavigationStarting(in_place.get(), &token);
  if (SUCCEEDED(result)) result = web_view->add_NewWindowRequested(new_window.get(), &token);
  return result;
}

}  // namespace nimbra::win32
