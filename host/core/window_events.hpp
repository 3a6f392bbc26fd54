// What a platform's main window reports to whoever runs it.
#pragma once

#include <functional>

#include "core/failure.hpp"

namespace nimbra {

// Handlers must not throw.
struct WindowEvents {
  std::function<void()> closed;          // the window is gone
  std::function<void(Failure)> failed;   // the page could not be shown, or the run cannot go on
  std::function<void()> page_shown;      // the page finished loading the first time
};

}  // namespace nimbra
