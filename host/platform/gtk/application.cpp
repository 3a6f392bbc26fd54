#include "platform/gtk/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <optional>
#include <string>
#include <utility>

#include "core/run_session.hpp"
#include "platform/gtk/error_dialog.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/runtime_check.hpp"
#include "platform/gtk/window_icon.hpp"

namespace nimbra::gtk {
namespace {

using Session = RunSession<MainWindow>;

// WebKitGTK aborts the whole process when its helpers cannot start, before any signal.
std::optional<std::string> webkit_runtime_missing() {
  if (auto runtime = check_webkit_runtime(); !runtime) return runtime.error();
  return std::nullopt;
}

void quit_main_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

Session::Platform gtk_platform(const AppConfig& config) {
  return {
      .loop_name = "event loop",
      .open = [&config](WindowEvents events) { return MainWindow::open(config, std::move(events)); },
      .show_failure = &show_failure_dialog,
      .quit_loop = &quit_main_loop,
      .missing_runtime = &webkit_runtime_missing,
  };
}

// Removes a main-loop source that points at the session, if it has not gone by itself.
class SourceGuard {
 public:
  explicit SourceGuard(guint id) : id_(id) {}
  ~SourceGuard() {
    if (id_ != 0) {
      if (GSource* source = g_main_context_find_source_by_id(nullptr, id_)) g_source_destroy(source);
    }
  }
  SourceGuard(const SourceGuard&) = delete;
  SourceGuard& operator=(const SourceGuard&) = delete;

 private:
  guint id_;
};

// From here on the signal is delivered through the main loop instead of ending the process.
guint watch_stop_signal(int signal_number, Session& session) {
  return g_unix_signal_add(
      signal_number,
      [](gpointer data) -> gboolean {
        static_cast<Session*>(data)->request_close();
        return G_SOURCE_CONTINUE;
      },
      &session);
}

std::string display_name() {
  const char* name = gdk_get_display_arg_name();
  if (!name) name = g_getenv("DISPLAY");
  return name && *name ? name : "(none given)";
}

}  // namespace

RunOutcome run_application(const AppConfig& config, int& argc, char**& argv) {
  // The identifier names the program to the window system (its class) and the profile.
  const std::string identifier(config.identifier);
  const std::string product(config.product_name);
  g_set_prgname(identifier.c_str());
  g_set_application_name(product.c_str());
  Session session(gtk_platform(config));
  const SourceGuard stop_requests[] = {SourceGuard{watch_stop_signal(SIGTERM, session)},
                                       SourceGuard{watch_stop_signal(SIGINT, session)},
                                       SourceGuard{watch_stop_signal(SIGHUP, session)}};
  if (!gtk_init_check(&argc, &argv)) {
    return {RunOutcome::Kind::run_failed, "cannot open the display " + display_name()};
  }
  const auto icon = make_window_icon();
  gtk_window_set_default_icon(icon.get());

  const SourceGuard start{g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Session*>(data)->start();
        return G_SOURCE_REMOVE;
      },
      &session, nullptr)};
  gtk_main();
  session.close_window();
  return session.outcome();
}

}  // namespace nimbra::gtk
