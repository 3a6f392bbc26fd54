// A callback that must be answered exactly once, even by code that drops it: the copy
// that goes last calls it with a fallback when nobody did. Single-threaded by contract
// (every caller runs on the thread of the command channel).
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace nimbra {

template <class Arg>
std::function<void(Arg)> answer_once(std::function<void(Arg)> callback, Arg fallback) {
  struct Slot {
    Slot(std::function<void(Arg)> c, Arg f) : callback(std::move(c)), fallback(std::move(f)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    std::function<void(Arg)> callback;
    Arg fallback;
    bool answered = false;

    void answer(Arg value) noexcept {
      if (answered) return;
      answered = true;
      try {
        if (callback) callback(std::move(value));
      } catch (...) {
        // The receiver's failure is its own; the answer was given.
      }
    }
    ~Slot() { answer(std::move(fallback)); }
  };
  auto slot = std::make_shared<Slot>(std::move(callback), std::move(fallback));
  return [slot](Arg value) { slot->answer(std::move(value)); };
}

}  // namespace nimbra
