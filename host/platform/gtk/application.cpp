#include "platform/gtk/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <memory>
#include <string>
#include <utility>

#include "core/guarded.hpp"
#include "core/run_record.hpp"
#include "platform/gtk/error_dialog.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/runtime_check.hpp"
#include "platform/gtk/window_icon.hpp"

namespace nimbra::gtk {
namespace {

// One run: opens the window once the loop is running; the record says how it ends.
class Session {
 public:
  explicit Session(const AppConfig& config) : config_(config) {}

  void start() noexcept {
    if (record_.finished()) return;  // asked to stop before the loop ran
    run_guarded(
        [this] {
          // WebKitGTK aborts the whole process when its helpers cannot start, before any signal.
          if (auto runtime = check_webkit_runtime(); !runtime) {
            fail(start_failure(FailureCause::runtime_missing, runtime.error()));
            return;
          }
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

  RunOutcome outcome() const { return record_.outcome("event loop"); }

  void close_window() { window_.reset(); }

  // A request to stop from outside (SIGTERM, SIGINT, SIGHUP) is the close button: the
  // window goes and the run ends as the user's close would.
  void request_close() noexcept {
    if (window_ && !record_.finished()) {
      window_->close();
      return;
    }
    end_loop(record_.window_closed());
  }

 private:
  static void end_loop(bool decided) {
    if (decided && gtk_main_level() > 0) gtk_main_quit();
  }

  // The user learns of it from the dialog; the run ends when the dialog goes.
  void fail(Failure failure) {
    if (!record_.hold_failure(std::move(failure))) return;
    run_guarded([this] { show_failure_dialog(window_ ? window_->window() : nullptr, *record_.held(), [this] {
                  end_loop(record_.failure_shown());
                }); },
                [this](const std::string&) { end_loop(record_.failure_shown()); });
  }

  const AppConfig& config_;
  std::unique_ptr<MainWindow> window_;
  RunRecord record_;
};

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
  Session session(config);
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
