// One run of the application between the platform's loop and its main window: opens the
// window once the loop runs, shows the failure that ends a run, and ends the loop when
// the run record has decided how the run ended. What differs between the platforms
// (opening the window, the dialog, ending the loop) comes in from the platform layer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/failure.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "core/run_record.hpp"
#include "core/window_events.hpp"

namespace nimbra {

// `Window` is the platform's main window: window() is its toolkit handle, the parent of
// the failure's dialog; close() is its close button.
template <class Window>
class RunSession {
 public:
  using Parent = decltype(std::declval<const Window&>().window());

  struct Platform {
    std::string_view loop_name;  // for an outcome the loop ended without
    std::function<Result<std::unique_ptr<Window>>(WindowEvents)> open;
    // Shows the failure's dialog over `parent` (null when there is no window);
    // `dismissed` runs once, when the dialog is gone: at once where it is modal.
    std::function<void(Parent parent, const Failure&, std::function<void()> dismissed)> show_failure;
    std::function<void()> quit_loop;
    // Why the web engine cannot run at all, asked before the window opens; none where
    // the engine says so itself once the window is open.
    std::function<std::optional<std::string>()> missing_runtime = nullptr;
  };

  explicit RunSession(Platform platform) : platform_(std::move(platform)) {}
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // Call from inside the loop, once it runs.
  void start() noexcept {
    if (record_.finished()) return;  // asked to stop before the loop ran
    run_guarded(
        [this] {
          if (platform_.missing_runtime) {
            if (auto missing = platform_.missing_runtime()) {
              fail(start_failure(FailureCause::runtime_missing, std::move(*missing)));
              return;
            }
          }
          auto opened = platform_.open({
              .closed = [this] { end_loop(record_.window_closed()); },
              .failed = [this](Failure failure) { fail(std::move(failure)); },
              .page_shown = nullptr,
          });
          if (!opened) {
            fail(start_failure(FailureCause::web_view, opened.error()));
            return;
          }
          window_ = std::move(opened).value();
        },
        [this](std::string description) {
          fail(start_failure(FailureCause::internal, "cannot open the window: " + description));
        });
  }

  // A request to stop from outside (a signal) is the close button: the window goes and
  // the run ends as the user's close would.
  void request_close() noexcept {
    if (window_ && !record_.finished()) {
      window_->close();
      return;
    }
    end_loop(record_.window_closed());
  }

  // Call once the loop has ended.
  void close_window() { window_.reset(); }
  RunOutcome outcome() const { return record_.outcome(platform_.loop_name); }

 private:
  void end_loop(bool decided) {
    if (decided) platform_.quit_loop();
  }

  // The user learns of it from the dialog; the run ends when the dialog goes.
  void fail(Failure failure) {
    if (!record_.hold_failure(std::move(failure))) return;
    run_guarded(
        [this] { platform_.show_failure(window_ ? window_->window() : Parent{}, *record_.held(), [this] { end_loop(record_.failure_shown()); }); },
        [this](const std::string&) { end_loop(record_.failure_shown()); });
  }

  Platform platform_;
  std::unique_ptr<Window> window_;
  RunRecord record_;
};

}  // namespace nimbra
