/*
 * Turns a WebView2 process-failure kind into the core's WebProcessFailure and into a sentence for
 * the user. The classification keeps browser exit, renderer exit and renderer hang apart and folds
 * every other kind into helper_failed. The description names only the two exit kinds, and every
 * other kind falls through to text that carries the kind's number.
 */
#include "platform/win32/web_process.hpp"

namespace nimbra::win32 {

WebProcessFailure web_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return WebProcessFailure::browser_exited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return WebProcessFailure::renderer_exited;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return WebProcessFailure::renderer_unresponsive;
    default:
      // Any kind added to WebView2 later also lands here.
      return WebProcessFailure::helper_failed;  // GPU, utility, a frame's renderer
  }
}

std::string describe_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return "the WebView2 browser process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return "the WebView2 render process exited";
    default:
      // Covers the unresponsive renderer too, since it has no case of its own in this function.
      return "a WebView2 process failed (kind " + std::to_string(static_cast<int>(kind)) + ")";
  }
}

}  // namespace nimbra::win32
