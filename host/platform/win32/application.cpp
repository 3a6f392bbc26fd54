/*
 * Runs the Windows host: it sets up COM for the thread, builds a RunSession from the Win32
 * platform pieces and pumps the thread's message loop. A private thread message, posted before the
 * loop, starts the session once the loop runs, so the window opens from inside it. The loop ends
 * on WM_QUIT or a GetMessage failure, and the window is closed before the outcome is returned.
 */
#include "platform/win32/application.hpp"

#include <windows.h>

#include <functional>
#include <utility>

#include "core/run_session.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/error_dialog.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/main_window.hpp"

namespace nimbra::win32 {
namespace {

using Session = RunSession<MainWindow>;

Session::Platform win32_platform(const AppConfig& config) {
  return {
      .loop_name = "message loop",
      .open = [&config](WindowEvents events) { return MainWindow::open(config, std::move(events)); },
      // The task dialog returns once dismissed.
      .show_failure =
          [](HWND parent, const Failure& failure, const std::function<void()>& dismissed) {
            show_failure_dialog(parent, failure);
            dismissed();
          },
      .quit_loop = [] { PostQuitMessage(0); },
      // The missing runtime shows when the loader or the environment's creation fails.
  };
}

// A thread message in the application's range, recognised in the loop by its null window handle.
constexpr UINT kStartMessage = WM_APP + 1;

}  // namespace

RunOutcome run_application(const AppConfig& config, int&, char**&) {
  const ComApartment com;
  if (FAILED(com.result())) return {RunOutcome::Kind::run_failed, describe_failure("cannot initialise COM", com.result())};

  // The window opens from inside the loop, as soon as it runs.
  Session session(win32_platform(config));
  MSG message{};
  // Posting to a thread fails while it has no queue yet; this peek creates one.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
  if (!PostThreadMessageW(GetCurrentThreadId(), kStartMessage, 0, 0)) {
    return {RunOutcome::Kind::run_failed, describe_last_error("cannot start the message loop")};
  }
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;
    // GetMessageW returns -1 on error, which a plain truth test would take for a message.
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
