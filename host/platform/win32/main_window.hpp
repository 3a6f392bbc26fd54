// The main window: a top-level window whose client area is filled by the web view,
// which shows the embedded page from the private origin.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/assets.hpp"
#include "core/config.hpp"
#include "core/failure.hpp"
#include "core/http.hpp"
#include "core/reload_limit.hpp"
#include "core/result.hpp"
#include "core/window_events.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/web_context.hpp"

namespace nimbra::win32 {

class MainWindow {
  struct Passkey {};

 public:
  // Shows the window and, from the loop, loads the WebView2 loader and creates the web
  // view; what happens next arrives through `events`.
  static Result<std::unique_ptr<MainWindow>> open(const AppConfig& config, WindowEvents events);

  MainWindow(Passkey, const AppConfig& config, WindowEvents events, std::span<const Asset> assets);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND window() const noexcept { return window_; }

 private:
  Result<bool> create_window();
  void start_web_view();
  void on_environment(HRESULT result, ComPtr<ICoreWebView2Environment> environment);
  void on_controller(HRESULT result, ComPtr<ICoreWebView2Controller> controller);
  HRESULT set_up_web_view();
  void fit_web_view();
  void on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  void navigate_to_start(FailureCause cause);
  void fail_start(FailureCause cause, std::string description);
  template <class Body>
  void guarded(Body&& body) noexcept;
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  const AppConfig config_;
  WindowEvents events_;
  std::span<const Asset> assets_;
  std::shared_ptr<WebView2Loader> loader_;
  HttpGet http_get_;  // the commands' network access
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  ReloadLimit reload_limit_;  // how often a lost renderer is survived
  bool page_loaded_ = false;
  bool start_reported_ = false;
  // Cleared when the window goes: the web view's callbacks that arrive later find it empty.
  std::shared_ptr<MainWindow*> self_;
};

}  // namespace nimbra::win32
