#include "platform/win32/main_window.hpp"

#include <shellapi.h>

#include <chrono>
#include <utility>

#include "core/embedded.hpp"
#include "core/guarded.hpp"
#include "core/missing_runtime.hpp"
#include "core/private_origin.hpp"
#include "core/window_size.hpp"
#include "platform/win32/bridge.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/navigation.hpp"
#include "platform/win32/resource_ids.h"
#include "platform/win32/save_dialog.hpp"
#include "platform/win32/text.hpp"
#include "platform/win32/winhttp_get.hpp"

namespace nimbra::win32 {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

HICON load_icon(HINSTANCE instance, int metric_x, int metric_y, UINT dpi) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(NIMBRA_ICON_ID), IMAGE_ICON,
                                       GetSystemMetricsForDpi(metric_x, dpi), GetSystemMetricsForDpi(metric_y, dpi),
                                       LR_DEFAULTCOLOR | LR_SHARED));
}

// The window's outer size for a client area of the configured logical size at `dpi`.
SIZE outer_size(const WindowConfig& config, UINT dpi) {
  const PixelSize client = scale_for_dpi({config.width, config.height}, dpi);
  RECT rect{0, 0, client.width, client.height};
  AdjustWindowRectExForDpi(&rect, kWindowStyle, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::string process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return "the WebView2 browser process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      return "the WebView2 render process exited";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      return "the WebView2 render process stopped responding";
    default:
      return {};  // a helper process (GPU, utility, a frame's renderer): the runtime recovers by itself
  }
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::open(const AppConfig& config, MainWindowEvents events) {
  auto loader = WebView2Loader::load();
  if (!loader) return Error{loader.error()};
  auto main_window = std::make_unique<MainWindow>(Passkey{}, config, std::move(events), embedded::page_assets(),
                                                  std::move(loader).value());
  if (auto created = main_window->create_window(); !created) return Error{created.error()};
  main_window->start_web_view();
  return main_window;
}

MainWindow::MainWindow(Passkey, const AppConfig& config, MainWindowEvents events, std::span<const Asset> assets,
                       std::shared_ptr<WebView2Loader> loader)
    : config_(config),
      events_(std::move(events)),
      assets_(assets),
      loader_(std::move(loader)),
      http_get_(make_winhttp_get(std::string(config.product_name) + "/" + std::string(config.version))),
      self_(std::make_shared<MainWindow*>(this)) {}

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
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{describe_last_error("cannot register the window class")};
  }

  // Placed by the system; sized once its monitor, and so its density, is known.
  window_ = CreateWindowExW(0, class_name.c_str(), title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (!window_) return Error{describe_last_error("cannot create the main window")};
  const UINT dpi = GetDpiForWindow(window_);
  // The window's own icons too, at its monitor's density: what the taskbar and Alt+Tab
  // ask the window for.
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(load_icon(instance, SM_CXICON, SM_CYICON, dpi)));
  SendMessageW(window_, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(load_icon(instance, SM_CXSMICON, SM_CYSMICON, dpi)));
  const SIZE size = outer_size(config_.main_window, dpi);
  SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Dropped files come to the window, which lets them go; the web view takes none.
  DragAcceptFiles(window_, TRUE);
  ShowWindow(window_, SW_SHOWDEFAULT);
  UpdateWindow(window_);
  return true;
}

void MainWindow::start_web_view() {
  auto profile = profile_folder(config_);
  if (!profile) {
    fail_start(profile.error());
    return;
  }
  std::weak_ptr<MainWindow*> weak = self_;
  create_environment(*loader_, profile.value(), [weak](HRESULT result, ComPtr<ICoreWebView2Environment> environment) {
    const auto self = weak.lock();
    if (self && *self) (*self)->on_environment(result, std::move(environment));
  });
}

void MainWindow::on_environment(HRESULT result, ComPtr<ICoreWebView2Environment> environment) {
  guarded([&] {
    if (FAILED(result) || !environment) {
      const auto code = static_cast<std::uint32_t>(FAILED(result) ? result : E_POINTER);
      fail_start(describe_failure("cannot create the WebView2 environment", static_cast<HRESULT>(code)),
                 is_missing_runtime(code));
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
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, handler.get());
    if (FAILED(started)) fail_start(describe_failure("cannot create the web view", started));
  });
}

void MainWindow::on_controller(HRESULT result, ComPtr<ICoreWebView2Controller> controller) {
  guarded([&] {
    if (FAILED(result) || !controller) {
      fail_start(describe_failure("cannot create the web view", FAILED(result) ? result : E_POINTER));
      return;
    }
    controller_ = std::move(controller);
    const HRESULT set_up = set_up_web_view();
    if (FAILED(set_up)) fail_start(describe_failure("cannot set up the web view", set_up));
  });
}

HRESULT MainWindow::set_up_web_view() {
  HRESULT result = controller_->get_CoreWebView2(web_view_.put());
  if (FAILED(result)) return result;

  ComPtr<ICoreWebView2Settings> settings;
  result = web_view_->get_Settings(settings.put());
  if (FAILED(result)) return result;
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_IsZoomControlEnabled(FALSE);  // Ctrl + wheel and Ctrl +/- leave the page as it is
  // Dropped files are the window's (older runtimes lack the switch and keep their default).
  if (const auto drops = controller_.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
    drops->put_AllowExternalDrop(FALSE);
  }
  fit_web_view();
  controller_->put_IsVisible(TRUE);

  result = serve_private_origin(web_view_.get(), environment_.get(), config_.origin, assets_);
  if (SUCCEEDED(result)) result = install_navigation_policy(web_view_.get(), config_.origin);
  if (FAILED(result)) return result;

  std::weak_ptr<MainWindow*> weak = self_;
  auto on_process_failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler, [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        const auto self = weak.lock();
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        if (!self || !*self || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
        MainWindow& window = **self;
        window.guarded([&] {
          const std::string description = process_failure(kind);
          if (description.empty()) return;
          if (!window.page_loaded_) {
            window.fail_start(description);
          } else if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
                     window.reload_limit_.allow(std::chrono::steady_clock::now())) {
            // A lost renderer is replaced by loading the page afresh, as a browser would;
            // the page starts over with its sample. Without a browser process there is
            // no web view left to load it in.
            const std::wstring start = widen(origin_uri(window.config_.origin, window.config_.start_path));
            const HRESULT navigated = window.web_view_->Navigate(start.c_str());
            if (FAILED(navigated)) window.events_.run_failed(describe_failure(description + "; cannot reload the page", navigated));
          } else {
            window.events_.run_failed(kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                          ? description
                                          : description + " too often to reload the page");
          }
        });
        return S_OK;
      });
  auto on_navigation_completed = make_handler<ICoreWebView2NavigationCompletedEventHandler>(
      IID_ICoreWebView2NavigationCompletedEventHandler,
      [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        const auto self = weak.lock();
        BOOL success = FALSE;
        COREWEBVIEW2_WEB_ERROR_STATUS status{};
        if (!self || !*self || (**self).page_loaded_ || FAILED(args->get_IsSuccess(&success))) return S_OK;
        MainWindow& window = **self;
        if (success) {
          window.page_loaded_ = true;
          return S_OK;
        }
        args->get_WebErrorStatus(&status);
        // A load that a newer navigation or a refusal replaced is not a failure of the page.
        if (status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return S_OK;
        window.guarded([&] {
          window.fail_start("cannot load " + origin_uri(window.config_.origin, window.config_.start_path) +
                            ": WebView2 web error status " + std::to_string(static_cast<int>(status)));
        });
        return S_OK;
      });
  EventRegistrationToken token{};
  result = web_view_->add_ProcessFailed(on_process_failed.get(), &token);
  if (SUCCEEDED(result)) result = web_view_->add_NavigationCompleted(on_navigation_completed.get(), &token);
  if (FAILED(result)) return result;

  // The page loads only once the bridge script is in place for its first document.
  CommandServices services{.http_get = http_get_, .weather_service = std::string(config_.weather_service),
                           .choose_save_file = make_save_dialog(window_)};
  return install_bridge(web_view_.get(), config_.origin, config_.bridge, std::move(services), [weak](HRESULT added) {
    const auto self = weak.lock();
    if (!self || !*self) return;
    MainWindow& window = **self;
    window.guarded([&] {
      if (FAILED(added)) {
        window.fail_start(describe_failure("cannot add the command channel's script", added));
        return;
      }
      const std::wstring start = widen(origin_uri(window.config_.origin, window.config_.start_path));
      const HRESULT navigated = window.web_view_->Navigate(start.c_str());
      if (FAILED(navigated)) window.fail_start(describe_failure("cannot open the page", navigated));
    });
  });
}

void MainWindow::fit_web_view() {
  if (!controller_ || !window_) return;
  RECT client{};
  GetClientRect(window_, &client);
  controller_->put_Bounds(client);
}

void MainWindow::fail_start(std::string description, bool runtime_missing) {
  if (start_reported_) return;
  start_reported_ = true;
  events_.start_failed(std::move(description), runtime_missing);
}

template <class Body>
void MainWindow::guarded(Body&& body) noexcept {
  run_guarded(std::forward<Body>(body), [this](std::string description) { events_.run_failed(std::move(description)); });
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_web_view();
      return 0;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_DPICHANGED: {
      // The system suggests the rectangle that keeps the logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DROPFILES:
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
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

}  // namespace nimbra::win32
