// The main window and the web view inside it: everything the application shows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/assets.hpp"
#include "core/commands.hpp"
#include "core/config.hpp"
#include "core/failure.hpp"
#include "core/reload_limit.hpp"
#include "core/result.hpp"
#include "core/window_events.hpp"
#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {

class MainWindow {
  struct Passkey {};

 public:
  // Builds the window and its web view, shows them and starts loading the page from
  // the private origin, which serves the embedded assets. Check for the web engine's
  // helper programs first (runtime_check.hpp): without them WebKitGTK aborts.
  static Result<std::unique_ptr<MainWindow>> open(const AppConfig& config, WindowEvents events);
  // The same window serving another table (tests and benchmarks); it must outlive the window.
  static Result<std::unique_ptr<MainWindow>> open(const AppConfig& config, WindowEvents events,
                                                  std::span<const Asset> assets);

  MainWindow(Passkey, const AppConfig& config, WindowEvents events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const noexcept { return window_.get(); }
  WebKitWebView* web_view() const noexcept { return web_view_.get(); }
  // Closes the window as its close button does. From here on a lost web process is
  // neither replaced nor a failure: a stop sent to the whole process group (Ctrl+C in
  // a terminal) ends the web engine's helpers at the same moment.
  void close() noexcept;

 private:
  Result<bool> build(std::span<const Asset> assets);
  void connect_signals();
  template <class Body>
  void guarded(Body&& body) noexcept;
  void load_start_page();

  static gboolean on_start_timeout(gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

  const AppConfig config_;
  WindowEvents events_;
  CommandServices services_;
  ObjectPtr<WebKitWebContext> context_;
  ObjectPtr<WebKitUserContentManager> content_manager_;
  ObjectPtr<WebKitWebView> web_view_;
  ObjectPtr<GtkWindow> window_;
  ReloadLimit reload_limit_;  // a lost web process is survived by reloading, within this
  guint start_timer_ = 0;  // runs until the page is first shown
  bool page_loaded_ = false;
  bool destroyed_ = false;
  bool closing_ = false;
};

}  // namespace nimbra::gtk
