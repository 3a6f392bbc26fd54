// What the host does when the web engine reports one of its processes failing. Both
// platforms decide here, so that they behave alike.
#pragma once

#include <chrono>

#include "core/reload_limit.hpp"

namespace nimbra {

enum class WebProcessFailure {
  renderer_exited,       // the page's process is gone (crashed, killed, out of memory)
  renderer_unresponsive,  // the page's process is busy: it may well come back
  browser_exited,        // the engine itself is gone, and with it the web view
  helper_failed,         // a helper (GPU, utility, a frame's renderer): the engine recovers by itself
};

enum class WebProcessAction {
  none,        // wait: nothing to do
  reload,      // load the page afresh from the private origin
  fail_start,  // the page was never shown: a start failure
  fail_run,    // the run ends
};

struct WebProcessState {
  bool page_shown;  // the page has loaded once
  bool closing;     // the window is going: its processes go with it
};

// A lost renderer is replaced by loading the page afresh, as a browser would, within
// `reloads`; a busy one is waited for, since a reload would throw away what the pilot
// typed, and a system busy loading a simulator reports it every few seconds.
WebProcessAction decide_web_process_failure(WebProcessFailure failure, WebProcessState state, ReloadLimit& reloads,
                                            std::chrono::steady_clock::time_point now);

}  // namespace nimbra
