// Runs a platform callback's body so that no exception crosses back into the toolkit:
// whatever escapes is reported, as text, to `failed`.
#pragma once

#include <exception>
#include <string>

namespace nimbra {

template <class Body, class Failed>
void run_guarded(Body&& body, Failed&& failed) noexcept {
  try {
    try {
      body();
    } catch (const std::exception& error) {
      failed(std::string(error.what()));
    } catch (...) {
      failed(std::string("unknown error"));
    }
  } catch (...) {
    // The report itself failed (out of memory): nothing more can be said.
  }
}

}  // namespace nimbra
