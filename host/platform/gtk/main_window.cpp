#include "platform/gtk/main_window.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include "core/embedded.hpp"
#include "core/guarded.hpp"
#include "core/private_origin.hpp"
#include "core/web_process.hpp"
#include "platform/gtk/bridge.hpp"
#include "platform/gtk/compat.hpp"
#include "platform/gtk/http_get.hpp"
#include "platform/gtk/navigation.hpp"
#include "platform/gtk/save_dialog.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/window_icon.hpp"

namespace nimbra::gtk {
namespace {

ObjectPtr<WebKitSettings> make_settings() {
  ObjectPtr<WebKitSettings> settings{webkit_settings_new()};
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  // Script may write to the clipboard only inside a click handler, never on its own.
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);
  compat::render_without_gpu(settings.get());
  // WebKitGTK binds no zoom keys of its own, so the page cannot be zoomed from the keyboard.
  // No context-menu filter (core/context_menu reads WebView2's item names): WebKitGTK's menu
  // has no inspector while developer extras stay off, and Linux pilots keep the menu they know.
  return settings;
}

// Files dropped anywhere on the window land here and are let go: the page has no use
// for them, and the web view must not open them.
void take_file_drops(GtkWindow* window, GtkWidget* web_view) {
  static std::array<GtkTargetEntry, 1> targets{{{const_cast<gchar*>("text/uri-list"), 0, 0}}};
  compat::stop_web_view_taking_drops(web_view);
  gtk_drag_dest_set(GTK_WIDGET(window), GTK_DEST_DEFAULT_ALL, targets.data(), targets.size(), GDK_ACTION_COPY);
}

std::string termination_description(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "the WebKitGTK web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "the WebKitGTK web process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "the WebKitGTK web process was terminated";
}

// A load that a newer navigation or a refusal replaced is not a failure of the page.
bool is_interruption(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::open(const AppConfig& config, WindowEvents events) {
  return open(config, std::move(events), embedded::page_assets());
}

Result<std::unique_ptr<MainWindow>> MainWindow::open(const AppConfig& config, WindowEvents events,
                                                     std::span<const Asset> assets) {
  auto main_window = std::make_unique<MainWindow>(Passkey{}, config, std::move(events));
  if (auto built = main_window->build(assets); !built) return Error{built.error()};
  return main_window;
}

MainWindow::MainWindow(Passkey, const AppConfig& config, WindowEvents events)
    : config_(config),
      events_(std::move(events)),
      services_{make_http_get(std::string(config.product_name) + "/" + std::string(config.version)),
                std::string(config.weather_service)} {
  services_.station_cache = std::make_shared<StationAnswerCache>(config.station_answer_reuse);
}

Result<bool> MainWindow::build(std::span<const Asset> assets) {
  context_ = make_web_context(config_, assets);
  content_manager_.reset(webkit_user_content_manager_new());
  if (!install_bridge(content_manager_.get(), config_)) {
    return Error{"cannot register the command channel's message handler"};
  }
  const auto settings = make_settings();
  web_view_ = adopt_floating(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content_manager_.get(),
      "settings", settings.get(), nullptr)));

  // GTK keeps its own reference to every toplevel until it is destroyed; this one is ours.
  window_ = add_ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  const std::string title(config_.main_window.title);
  const std::string role(config_.main_window.label);
  gtk_window_set_title(window_.get(), title.c_str());
  gtk_window_set_role(window_.get(), role.c_str());
  gtk_window_set_default_size(window_.get(), config_.main_window.width, config_.main_window.height);
  const auto icon = make_window_icon();
  gtk_window_set_icon(window_.get(), icon.get());
  services_.choose_save_file = make_save_dialog(window_.get());

  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(web_view_.get()));
  take_file_drops(window_.get(), GTK_WIDGET(web_view_.get()));
  connect_signals();

  gtk_widget_show_all(GTK_WIDGET(window_.get()));
  start_timer_ = g_timeout_add(static_cast<guint>(config_.start_time_limit.count()), &MainWindow::on_start_timeout, this);
  load_start_page();
  return true;
}

void MainWindow::connect_signals() {
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
  g_signal_connect(web_view_.get(), "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), this);
  g_signal_connect(web_view_.get(), "load-changed", G_CALLBACK(&MainWindow::on_load_changed), this);
  g_signal_connect(web_view_.get(), "load-failed", G_CALLBACK(&MainWindow::on_load_failed), this);
  g_signal_connect(web_view_.get(), "web-process-terminated", G_CALLBACK(&MainWindow::on_web_process_terminated),
                   this);
  g_signal_connect(content_manager_.get(), kBridgeSignal, G_CALLBACK(&MainWindow::on_bridge_message), this);
}

MainWindow::~MainWindow() {
  if (start_timer_ != 0) g_source_remove(start_timer_);
  // Every handler above points at this object: cut them before it goes.
  if (content_manager_) g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  if (web_view_) g_signal_handlers_disconnect_by_data(web_view_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }
}

template <class Body>
void MainWindow::guarded(Body&& body) noexcept {
  run_guarded(std::forward<Body>(body),
              [this](std::string description) { events_.failed(run_failure(FailureCause::internal, description)); });
}

// A start that never completes would leave an empty window up for good.
gboolean MainWindow::on_start_timeout(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->start_timer_ = 0;
  window->guarded([&] {
    window->events_.failed(
        start_failure(FailureCause::start_timeout, start_timeout_description(window->config_.start_time_limit)));
  });
  return G_SOURCE_REMOVE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->destroyed_ = true;
  window->guarded([&] { window->events_.closed(); });
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  return decide_policy(decision, type, static_cast<MainWindow*>(self)->config_.origin);
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event != WEBKIT_LOAD_FINISHED || window->page_loaded_) return;
  window->page_loaded_ = true;
  if (window->start_timer_ != 0) g_source_remove(std::exchange(window->start_timer_, 0));
  window->guarded([&] {
    if (window->events_.page_shown) window->events_.page_shown();
  });
}

gboolean MainWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->page_loaded_ || is_interruption(error)) return FALSE;
  window->guarded([&] {
    window->events_.failed(start_failure(FailureCause::page, std::string("cannot load ") + (uri ? uri : "the page") +
                                                                 ": " + (error ? error->message : "unknown error")));
  });
  return FALSE;
}

void MainWindow::close() noexcept {
  closing_ = true;
  gtk_window_close(window_.get());
}

// A lost web process is replaced by loading the page afresh from the private origin,
// as a browser would (the page starts over with its sample), within the reload limit.
void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->guarded([&] {
    const WebProcessState state{.page_shown = window->page_loaded_, .closing = window->closing_};
    const std::string description = termination_description(reason);
    switch (decide_web_process_failure(WebProcessFailure::renderer_exited, state, window->reload_limit_,
                                       std::chrono::steady_clock::now())) {
      case WebProcessAction::none:
        return;
      case WebProcessAction::reload:
        window->load_start_page();
        return;
      case WebProcessAction::fail_start:
        window->events_.failed(start_failure(FailureCause::web_process, description));
        return;
      case WebProcessAction::fail_run:
        window->events_.failed(run_failure(FailureCause::web_process, description + " too often to reload the page"));
        return;
    }
  });
}

void MainWindow::load_start_page() {
  webkit_web_view_load_uri(web_view_.get(), origin_uri(config_.origin, config_.start_path).c_str());
}

gboolean MainWindow::on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  answer_bridge_message(window->web_view_.get(), window->config_.origin, window->services_, message, reply);
  return TRUE;
}

}  // namespace nimbra::gtk
