#include "platform/win32/application.hpp"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/com.hpp"
#include "platform/win32/error_dialog.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/main_window.hpp"

namespace nimbra::win32 {
namespace {

// One run: opens the window once the loop is running and records how the run ends.
// The first outcome recorded is the one reported.
class Session {
 public:
  explicit Session(const AppConfig& config) : config_(config) {}

  void start() noexcept {
    try {
      auto opened = MainWindow::open(config_, {
                                                  .closed = [this] { on_closed(); },
                                                  .start_failed =
                                                      [this](std::string d, bool runtime_missing) {
                                                        fail_setup(std::move(d), runtime_missing);
                                                      },
                                                  .run_failed = [this](std::string d) { fail_run(std::move(d)); },
                                              });
      if (!opened) {
        fail_setup(opened.error(), false);
        return;
      }
      window_ = std::move(opened).value();
    } catch (const std::exception& error) {
      fail_run(error.what());
    } catch (...) {
      fail_run("unknown error while opening the window");
    }
  }

  // Without a recorded outcome the loop ended for a reason nobody reported.
  RunOutcome outcome() const {
    if (outcome_) return *outcome_;
    return {RunOutcome::Kind::run_failed, "the message loop ended unexpectedly"};
  }

  void close_window() { window_.reset(); }

 private:
  void finish(RunOutcome outcome) {
    if (!outcome_) {
      outcome_ = std::move(outcome);
      PostQuitMessage(0);
    }
  }

  void on_closed() {
    if (setup_failure_) {
      finish({RunOutcome::Kind::setup_failed, *setup_failure_});
    } else {
      finish({RunOutcome::Kind::closed, {}});
    }
  }

  // A missing runtime is the one failure the user is told of: the dialog comes first,
  // and the run ends when it goes.
  void fail_setup(std::string description, bool runtime_missing) {
    if (outcome_ || setup_failure_) return;
    setup_failure_ = std::move(description);
    if (runtime_missing) show_missing_runtime_dialog(window_ ? window_->window() : nullptr);
    finish({RunOutcome::Kind::setup_failed, *setup_failure_});
  }

  void fail_run(std::string description) { finish({RunOutcome::Kind::run_failed, std::move(description)}); }

  const AppConfig& config_;
  std::unique_ptr<MainWindow> window_;
  std::optional<std::string> setup_failure_;
  std::optional<RunOutcome> outcome_;
};

constexpr UINT kStartMessage = WM_APP + 1;

}  // namespace

RunOutcome run_application(const AppConfig& config, int&, char**&) {
  const ComApartment com;
  if (FAILED(com.result())) return {RunOutcome::Kind::run_failed, describe_failure("cannot initialise COM", com.result())};

  // The window opens from inside the loop, as soon as it runs.
  Session session(config);
  MSG message{};
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
  if (!PostThreadMessageW(GetCurrentThreadId(), kStartMessage, 0, 0)) {
    return {RunOutcome::Kind::run_failed, describe_last_error("cannot start the message loop")};
  }
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      session.close_window();
      return {RunOutcome::Kind::run_failed, describe_last_error("the message loop failed")};
    }
    if (message.hwnd == nullptr && message.message == kStartMessage) {
      session.start();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  session.close_window();
  return session.outcome();
}

}  // namespace nimbra::win32
