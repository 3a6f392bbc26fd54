// Driving a live web view from a test: run script in it and wait, with time limits.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace nimbra::testing {

using namespace std::chrono_literals;

// Runs the main loop until `condition` holds or `timeout` passes; says which.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs the main loop for `duration`.
void run_loop_for(std::chrono::milliseconds duration);

struct ScriptOutcome {
  bool ok;
  std::string text;  // the returned value as a string, or the error
};

// Runs `body` as the body of an async function, in the page's world or in `world`, and
// waits for its promise. A script that has not settled within `timeout` is an error.
ScriptOutcome run_script(WebKitWebView* web_view, std::string_view body, const char* world = nullptr,
                         std::chrono::milliseconds timeout = 10s);

}  // namespace nimbra::testing
