// How often a page that keeps losing its web process is reloaded before the host gives up.
#pragma once

#include <chrono>
#include <deque>

namespace nimbra {

// Allows at most `max_reloads` reloads within any span of `window`: a crash now and
// then is survived, a page that brings its web process down again and again is not.
class ReloadLimit {
 public:
  explicit ReloadLimit(int max_reloads = 3,
                       std::chrono::steady_clock::duration window = std::chrono::minutes(1));

  // True when a reload at `now` stays within the limit; that reload is then counted.
  bool allow(std::chrono::steady_clock::time_point now);

 private:
  int max_reloads_;
  std::chrono::steady_clock::duration window_;
  std::deque<std::chrono::steady_clock::time_point> recent_;  // reloads still inside the window, oldest first
};

}  // namespace nimbra
