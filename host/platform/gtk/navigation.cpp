/*
 * Turns each WebKit "decide-policy" request for a navigation or a new window into a
 * NavigationRequest and asks judge_navigation for a verdict. The verdict either lets the engine
 * proceed, ignores the request, or ignores it and hands the address to the desktop's default
 * handler. Other decision types go back to the engine untouched.
 */
#include "platform/gtk/navigation.hpp"

#include <gio/gio.h>

#include "core/navigation_policy.hpp"
#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {
namespace {

// GIO starts the registered handler directly, with no shell in between. Where no
// browser is registered there is nothing to do: the click is simply refused.
void open_in_browser(const char* uri) {
  // A launch failure lands in the slot and is not reported further; the navigation has already
  // been ignored.
  ErrorSlot error;
  g_app_info_launch_default_for_uri(uri, nullptr, error.out());
}

void apply(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, const PrivateOrigin& origin) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const NavigationRequest request{
      .uri = uri ? uri : "",
      .opens_new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
  };
  switch (judge_navigation(request, origin)) {
    case NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      return;
    case NavigationVerdict::open_externally:
      // Ignored before launching, so the view never loads the outside page, even when the launch
      // fails.
      webkit_policy_decision_ignore(decision);
      open_in_browser(uri);
      return;
    case NavigationVerdict::refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
}

}  // namespace

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const PrivateOrigin& origin) noexcept {
  // Returning FALSE leaves responses and any other decision type to WebKit's own default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  try {
    apply(decision, type, origin);
  } catch (...) {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace nimbra::gtk
