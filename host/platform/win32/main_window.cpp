/*
 * Opens the main window and then builds its WebView2 in steps, each started by the previous one's
 * completion: open() creates and shows the window, arms the start timer and posts kStartWebView;
 * the loop then runs start_web_view, which asks for an environment; on_environment asks for a
 * controller; on_controller sets up the web view; and the bridge script's completion navigates to
 * the start page. Each of these asynchronous callbacks holds only a weak_ptr to self_, which the
 * destructor empties, so a callback arriving after the window is gone does nothing. Failures
 * before the page first shows go through fail_start, which reports at most once, and later ones
 * become run failures on events_. Calls into events_ run inside guarded, which turns an escaping
 * exception into an internal run failure.
 */
#include "platform/win32/main_window.hpp"

#include <shellapi.h>

#include <chrono>
#include <memory>
#include <utility>

#include "core/embedded.hpp"
#include "core/failure.hpp"
#include "core/guarded.hpp"
#include "core/private_origin.hpp"
#include "core/window_size.hpp"
#include "platform/win32/bridge.hpp"
#include "platform/win32/compat.hpp"
#include "platform/win32/context_menu.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/http_get.hpp"
#include "platform/win32/navigation.hpp"
#include "platform/win32/resource_ids.h"
#include "platform/win32/save_dialog.hpp"
#include "platform/win32/text.hpp"
#include "platform/win32/web_process.hpp"

namespace nimbra::win32 {
namespace {

// Used both to create the window and to turn the configured client size into an outer size in
// outer_size, so the two must agree.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
// Stopped by fail_start, by the first successful navigation, or by its own WM_TIMER, which reports
// the start timeout.
constexpr UINT_PTR kStartTimer = 1;  // runs from the window's creation until the page is first shown
// Creating the web view starts from the loop, once open() has returned: a failure it
// meets at once then finds the window in its owner's hands, for the dialog's parent.
constexpr UINT kStartWebView = WM_APP + 2;

// LR_SHARED leaves the loaded icon to the system, so no caller destroys it; its size is the given
// system metric at `dpi`.
HICON load_icon(HINSTANCE instance, int metric_x, int metric_y, UINT dpi) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(NIMBRA_ICON_ID), IMAGE_ICON,
                                       GetSystemMetricsForDpi(metric_x, dpi), GetSystemMetricsForDpi(metric_y, dpi),
                                       LR_DEFAULTCOLOR | LR_SHARED));
}

// Where a window with `rect` would lie on its monitor's work area (above the taskbar).
RECT fitted_to_work_area(const RECT& rect) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // When the monitor's information cannot be read, the rectangle is kept as given.
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) return rect;
  // Only a conversion between RECT and the core's PixelRect; the fitting itself is the core's
  // fit_within.
  const PixelRect fitted = fit_within({rect.left, rect.top, rect.right, rect.bottom},
                                      {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
                                       monitor.rcWork.bottom});
  return {fitted.left, fitted.top, fitted.right, fitted.bottom};
}

void move_to(HWND window, const RECT& rect) {
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The configuration holds 0xRRGGBB, and RGB assembles the bytes in COLORREF's order: 0x336699
// gives red 0x33, green 0x66 and blue 0x99.
COLORREF colour_ref(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The window's outer size for a client area of the configured logical size at `dpi`.
SIZE outer_size(const WindowConfig& config, UINT dpi) {
  const PixelSize client = scale_for_dpi({config.width, config.height}, dpi);
  RECT rect{0, 0, client.width, client.height};
  // Grows the rectangle by the frame and caption at that dpi, with no menu and no extended style,
  // the same arguments CreateWindowExW gets.
  AdjustWindowRectExForDpi(&rect, kWindowStyle, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

// The order matters: the window must exist before the timer and the posted message can target it,
// and the web view starts only when the loop dispatches kStartWebView, after the caller holds the
// returned pointer.
Result<std::unique_ptr<MainWindow>> MainWindow::open(const AppConfig& config, WindowEvents events) {
  auto main_window = std::make_unique<MainWindow>(Passkey{}, config, std::move(events), embedded::page_assets());
  if (auto created = main_window->create_window(); !created) return Error{created.error()};
  // The start time limit counts from here; SetTimer reads the count as milliseconds.
  SetTimer(main_window->window_, kStartTimer, static_cast<UINT>(config.start_time_limit.count()), nullptr);
  // Returning the error destroys main_window, whose destructor also destroys the window just
  // created.
  if (!PostMessageW(main_window->window_, kStartWebView, 0, 0)) {
    return Error{describe_last_error("cannot start creating the web view")};
  }
  return main_window;
}

// The user agent is the product name and version joined by a slash: "App" and "1.2" give
// "App/1.2". self_ is a shared cell holding this, of which callbacks keep only weak references.
MainWindow::MainWindow(Passkey, const AppConfig& config, WindowEvents events, std::span<const Asset> assets)
    : config_(config),
      events_(std::move(events)),
      assets_(assets),
      http_get_(make_http_get(std::string(config.product_name) + "/" + std::string(config.version))),
      self_(std::make_shared<MainWindow*>(this)) {}

// self_ is emptied first, so no callback that runs during teardown reaches the object.
// GWLP_USERDATA is zeroed before DestroyWindow, so WM_DESTROY and later messages go to
// DefWindowProcW instead of handle(), and events_.closed() is not raised for this destruction.
MainWindow::~MainWindow() {
  *self_ = nullptr;
  if (controller_) controller_->Close();
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

Result<bool> MainWindow::create_window() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // The class is named after the product; a second window finds it already registered.
  const std::wstring class_name = widen(config_.product_name);
  const std::wstring title = widen(config_.main_window.title);
  const UINT system_dpi = GetDpiForSystem();

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &MainWindow::window_procedure;
  window_class.hInstance = instance;
  window_class.hIcon = load_icon(instance, SM_CXICON, SM_CYICON, system_dpi);
  window_class.hIconSm = load_icon(instance, SM_CXSMICON, SM_CYSMICON, system_dpi);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The page's own background until the web view draws: no white flash at start.
  window_class.hbrBackground = CreateSolidBrush(colour_ref(config_.page_background));
  window_class.lpszClassName = class_name.c_str();
  // ERROR_CLASS_ALREADY_EXISTS is accepted: the existing class is used with its own brush and
  // icons, and this call's brush is deleted.
  if (!RegisterClassExW(&window_class)) {
    const DWORD error = GetLastError();
    if (window_class.hbrBackground) DeleteObject(window_class.hbrBackground);  // the class keeps its own
    if (error != ERROR_CLASS_ALREADY_EXISTS) {
      return Error{describe_failure("cannot register the window class", HRESULT_FROM_WIN32(error))};
    }
  }

  // Placed by the system; sized once its monitor, and so its density, is known.
  window_ = CreateWindowExW(0, class_name.c_str(), title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  // window_procedure already set window_ on WM_NCCREATE, so messages sent during creation reach
  // handle() with a valid handle.
  if (!window_) return Error{describe_last_error("cannot create the main window")};
  // The dpi of the monitor the system placed the window on, which can differ from the system dpi
  // used for the class icons.
  const UINT dpi = GetDpiForWindow(window_);
  // The window's own icons too, at its monitor's density: what the taskbar and Alt+Tab
  // ask the window for.
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(load_icon(instance, SM_CXICON, SM_CYICON, dpi)));
  SendMessageW(window_, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(load_icon(instance, SM_CXSMICON, SM_CYSMICON, dpi)));
  const SIZE size = outer_size(config_.main_window, dpi);
  RECT placed{};
  GetWindowRect(window_, &placed);
  // Keeps the top-left the system chose, applies the computed outer size, then pulls the rectangle
  // onto that monitor's work area.
  move_to(window_, fitted_to_work_area({placed.left, placed.top, placed.left + size.cx, placed.top + size.cy}));
  // Dropped files come to the window, which lets them go; the web view takes none.
  DragAcceptFiles(window_, TRUE);
  ShowWindow(window_, SW_SHOWDEFAULT);
  UpdateWindow(window_);
  return true;
}

void MainWindow::start_web_view() {
  // Loaded only when the loop first dispatches kStartWebView; a failure here or below is a start
  // failure with the web view as its cause.
  auto loader = WebView2Loader::load();
  if (!loader) {
    fail_start(FailureCause::web_view, loader.error());
    return;
  }
  // Kept as a member for the window's life, alongside the environment and controller built from
  // it.
  loader_ = std::move(loader).value();
  auto profile = profile_folder(config_);
  if (!profile) {
    fail_start(FailureCause::web_view, profile.error());
    return;
  }
  // If the window is destroyed before the environment arrives, lock fails or *self is null, and
  // the result is dropped.
  std::weak_ptr<MainWindow*> weak = self_;
  create_environment(*loader_, profile.value(), [weak](HRESULT result, ComPtr<ICoreWebView2Environment> environment) {
    const auto self = weak.lock();
    if (self && *self) (*self)->on_environment(result, std::move(environment));
  });
}

void MainWindow::on_environment(HRESULT result, ComPtr<ICoreWebView2Environment> environment) {
  guarded([&] {
    if (FAILED(result) || !environment) {
      // A success that brings no environment counts as E_POINTER, so the report always carries a
      // failing code; is_missing_runtime then picks between runtime_missing and web_view.
      const auto code = static_cast<std::uint32_t>(FAILED(result) ? result : E_POINTER);
      fail_start(is_missing_runtime(code) ? FailureCause::runtime_missing : FailureCause::web_view,
                 describe_failure("cannot create the WebView2 environment", static_cast<HRESULT>(code)));
      return;
    }
    environment_ = std::move(environment);
    std::weak_ptr<MainWindow*> weak = self_;
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [weak](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
          const auto self = weak.lock();
          if (self && *self) (*self)->on_controller(created, ComPtr<ICoreWebView2Controller>::share(controller));
          return S_OK;
        });
    // The controller is created inside window_; its result reaches on_controller only while the
    // window still exists.
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, handler.get());
    if (FAILED(started)) fail_start(FailureCause::web_view, describe_failure("cannot create the web view", started));
  });
}

void MainWindow::on_controller(HRESULT result, ComPtr<ICoreWebView2Controller> controller) {
  guarded([&] {
    if (FAILED(result) || !controller) {
      // As in on_environment: a success with no controller is reported as E_POINTER.
      const auto code = static_cast<std::uint32_t>(FAILED(result) ? result : E_POINTER);
      fail_start(is_missing_runtime(code) ? FailureCause::runtime_missing : FailureCause::web_view,
                 describe_failure("cannot create the web view", static_cast<HRESULT>(code)));
      return;
    }
    controller_ = std::move(controller);
    // Any failure of set-up, up to and including install_bridge's own result, ends the start here.
    const HRESULT set_up = set_up_web_view();
    if (FAILED(set_up)) fail_start(FailureCause::web_view, describe_failure("cannot set up the web view", set_up));
  });
}

// Returns the first failing HRESULT of the steps it checks; steps whose results are not checked,
// such as the settings' puts, the compat calls, visibility and focus, do not stop it.
HRESULT MainWindow::set_up_web_view() {
  HRESULT result = controller_->get_CoreWebView2(web_view_.put());
  if (FAILED(result)) return result;

  ComPtr<ICoreWebView2Settings> settings;
  result = web_view_->get_Settings(settings.put());
  if (FAILED(result)) return result;
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_IsZoomControlEnabled(FALSE);  // Ctrl + wheel and Ctrl +/- leave the page as it is
  compat::turn_off_browser_keys(settings);
#ifdef NDEBUG
  // Only release builds turn off the developer tools and call keep_editing_menu_items; debug
  // builds keep WebView2's defaults there.
  settings->put_AreDevToolsEnabled(FALSE);
  result = keep_editing_menu_items(web_view_.get());
  if (FAILED(result)) return result;
#endif
  compat::set_background(controller_, config_.page_background);
  compat::refuse_dropped_files(controller_);
  // Sized to the client area before it becomes visible, so it first shows at full size.
  fit_web_view();
  controller_->put_IsVisible(TRUE);
  // The window took the focus when it was shown; its web view has it from now on.
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

  // The private origin and the navigation policy are in place before any navigation, which starts
  // only in install_bridge's completion below.
  result = serve_private_origin(web_view_.get(), environment_.get(), config_.origin, assets_);
  if (SUCCEEDED(result)) result = install_navigation_policy(web_view_.get(), config_.origin);
  if (FAILED(result)) return result;

  std::weak_ptr<MainWindow*> weak = self_;
  auto on_process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler, [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        const auto self = weak.lock();
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (self && *self && SUCCEEDED(args->get_ProcessFailedKind(&kind))) (*self)->on_process_failed(kind);
        return S_OK;
      });
  auto on_navigation_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        const auto self = weak.lock();
        if (self && *self) (*self)->on_navigation_completed(args);
        return S_OK;
      });
  // One token variable serves both registrations and is then discarded, so nothing here removes
  // these handlers.
  EventRegistrationToken token{};
  result = web_view_->add_ProcessFailed(on_process_failed.get(), &token);
  if (SUCCEEDED(result)) result = web_view_->add_NavigationCompleted(on_navigation_completed.get(), &token);
  if (FAILED(result)) return result;

  // The page loads only once the bridge script is in place for its first document.
  CommandServices services{.http_get = http_get_, .weather_service = std::string(config_.weather_service),
                           .choose_save_file = make_save_dialog(window_),
                           .station_cache = std::make_shared<StationAnswerCache>(config_.station_answer_reuse)};
  // Navigation waits for this callback: a failed script add becomes a start failure, and a success
  // loads the start page with `page` as the cause of any failure to navigate.
  return install_bridge(web_view_.get(), config_.origin, config_.bridge, std::move(services), [weak](HRESULT added) {
    const auto self = weak.lock();
    if (!self || !*self) return;
    MainWindow& window = **self;
    window.guarded([&] {
      if (FAILED(added)) {
        window.fail_start(FailureCause::web_view, describe_failure("cannot add the command channel's script", added));
        return;
      }
      window.navigate_to_start(FailureCause::page);
    });
  });
}

void MainWindow::fit_web_view() {
  // Also reached from WM_SIZE, which can come before the controller exists or after WM_DESTROY
  // cleared window_; both cases return.
  if (!controller_ || !window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

// A lost renderer is replaced by loading the page afresh, as a browser would (the page
// starts over with its sample), within the reload limit; a busy one is waited for.
void MainWindow::on_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  guarded([&] {
    // page_shown separates a start failure from a run failure, and closing is true once WM_DESTROY
    // has cleared window_; the choice itself is the core's, from this state, the reload limit and
    // the current time.
    const WebProcessState state{.page_shown = page_loaded_, .closing = window_ == nullptr};
    const std::string description = describe_process_failure(kind);
    switch (decide_web_process_failure(web_process_failure(kind), state, reload_limit_,
                                       std::chrono::steady_clock::now())) {
      case WebProcessAction::none:
        return;
      case WebProcessAction::reload:
        // A reload whose Navigate call fails is reported by navigate_to_start, as a run failure
        // once the page had shown.
        navigate_to_start(FailureCause::web_process);
        return;
      case WebProcessAction::fail_start:
        fail_start(FailureCause::web_process, description);
        return;
      case WebProcessAction::fail_run:
        // For any kind but an exited browser process, the description adds that it happened too
        // often to reload the page.
        events_.failed(run_failure(FailureCause::web_process,
                                   kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                       ? description
                                       : description + " too often to reload the page"));
        return;
    }
  });
}

void MainWindow::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  // Only the first successful completion counts: once page_loaded_ is set, later completions,
  // reloads included, return at once, as does one whose success cannot be read.
  if (page_loaded_ || FAILED(args->get_IsSuccess(&success))) return;
  if (success) {
    // Set before page_shown is raised, and the start timer stops, so neither the timeout nor a
    // later fail_start from the timer reports this start as failed.
    page_loaded_ = true;
    if (window_) KillTimer(window_, kStartTimer);
    guarded([&] {
      if (events_.page_shown) events_.page_shown();
    });
    return;
  }
  COREWEBVIEW2_WEB_ERROR_STATUS status{};
  args->get_WebErrorStatus(&status);
  // A load that a newer navigation or a refusal replaced is not a failure of the page.
  if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return;
  guarded([&] {
    // The report names the start URI and the numeric web error status.
    fail_start(FailureCause::page, "cannot load " + origin_uri(config_.origin, config_.start_path) +
                                       ": WebView2 web error status " + std::to_string(static_cast<int>(status)));
  });
}

// The first load, or a reload after a lost renderer.
void MainWindow::navigate_to_start(FailureCause cause) {
  const std::wstring start = widen(origin_uri(config_.origin, config_.start_path));
  const HRESULT navigated = web_view_->Navigate(start.c_str());
  if (SUCCEEDED(navigated)) return;
  // page_loaded_ decides how a failed Navigate is reported: before the first show it ends the
  // start, after it the run.
  if (page_loaded_) {
    events_.failed(run_failure(cause, describe_failure("cannot reload the page", navigated)));
  } else {
    fail_start(cause, describe_failure("cannot open the page", navigated));
  }
}

void MainWindow::fail_start(FailureCause cause, std::string description) {
  // Whichever of the timer, the web view or the page fails first is the one reported; later start
  // failures are dropped.
  if (start_reported_) return;
  start_reported_ = true;
  if (window_) KillTimer(window_, kStartTimer);
  events_.failed(start_failure(cause, std::move(description)));
}

template <class Body>
void MainWindow::guarded(Body&& body) noexcept {
  // Whatever run_guarded reports from the body becomes an internal run failure on events_; no
  // exception leaves this noexcept function into the window procedure or a WebView2 handler.
  run_guarded(std::forward<Body>(body), [this](std::string description) {
    events_.failed(run_failure(FailureCause::internal, std::move(description)));
  });
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_web_view();
      return 0;
    case WM_MOVE:
      // WebView2 is told each time its parent window moves.
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_DPICHANGED: {
      // The system suggests the rectangle that keeps the logical size on the new monitor.
      move_to(window_, fitted_to_work_area(*reinterpret_cast<const RECT*>(lparam)));
      return 0;
    }
    case kStartWebView:
      guarded([&] { start_web_view(); });
      return 0;
    case WM_TIMER:
      // Timers other than the start timer go to the default handling.
      if (wparam != kStartTimer) return DefWindowProcW(window_, message, wparam, lparam);
      // Stopped first so the timeout is handled once; fail_start still ignores it if a start
      // failure was already reported.
      KillTimer(window_, kStartTimer);
      guarded([&] {
        fail_start(FailureCause::start_timeout, start_timeout_description(config_.start_time_limit));
      });
      return 0;
    case WM_SETFOCUS:
      // Whenever the window gains the focus, it is passed on to the web view.
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DROPFILES:
      // Frees the drop's handle; the dropped files themselves are ignored.
      DragFinish(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_DESTROY:
      // Closing ends the run at once: the page is not asked and nothing is saved.
      if (controller_) std::exchange(controller_, nullptr)->Close();
      window_ = nullptr;
      guarded([&] { events_.closed(); });
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

LRESULT CALLBACK MainWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that come before WM_NCCREATE find no pointer in GWLP_USERDATA and go to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // Set here, before CreateWindowExW returns, so handle() has the handle for the messages sent
    // during creation.
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

}  // namespace nimbra::win32
