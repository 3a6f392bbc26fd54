/*
 * Chooses the host's action for a failed web-engine process. It does nothing while the window
 * closes, for a busy renderer or for a helper. A lost engine or page is a start or run failure,
 * and a lost renderer after the page was shown is reloaded while `reloads` allows.
 */
#include "core/web_process.hpp"

namespace nimbra {

WebProcessAction decide_web_process_failure(WebProcessFailure failure, WebProcessState state, ReloadLimit& reloads,
                                            std::chrono::steady_clock::time_point now) {
  if (state.closing) return WebProcessAction::none;
  switch (failure) {
    case WebProcessFailure::renderer_unresponsive:
    case WebProcessFailure::helper_failed:
      return WebProcessAction::none;
    case WebProcessFailure::browser_exited:
      return state.page_shown ? WebProcessAction::fail_run : WebProcessAction::fail_start;
    case WebProcessFailure::renderer_exited:
      if (!state.page_shown) return WebProcessAction::fail_start;
      // `reloads` is consulted only in this case, so no other failure uses up the reload
      // allowance.
      return reloads.allow(now) ? WebProcessAction::reload : WebProcessAction::fail_run;
  }
  // Reached only by a value outside the listed failures.
  return WebProcessAction::none;
}

}  // namespace nimbra
