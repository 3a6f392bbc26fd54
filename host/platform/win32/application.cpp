#include "platform/win32/application.hpp"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "core/guarded.hpp"
#include "core/run_record.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/error_dialog.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/main_window.hpp"

namespace nimbra::win32 {
namespace {

// One run: opens the window once the loop is running; the record says how it ends.
class Session {
 public:
  explicit Session(const AppConfig& config) : config_(config) {}

  void start() noexcept {
    run_guarded(
        [this] {
          auto opened = MainWindow::open(config_, {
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

  RunOutcome outcome() const { return record_.outcome("message loop"); }

  void close_window() { window_.reset(); }

 private:
  static void end_loop(bool decided) {
    if (decided) PostQuitMessage(0);
  }

  // The user learns of it from the dialog, which returns once dismissed; the run ends
  // with the failure then.
  void fail(Failure failure) {
    if (!record_.hold_failure(std::move(failure))) return;
    run_guarded([this] { show_failure_dialog(window_ ? window_->window() : nullptr, *record_.held()); },
                [](const std::string&) {});
    end_loop(record_.failure_shown());
  }

  const AppConfig& config_;
  std::unique_ptr<MainWindow> window_;
  RunRecord record_;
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
